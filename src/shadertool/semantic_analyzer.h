// Semantic analysis of ZTSL, driven by the grammar's actions: scopes and
// symbols, the type of every expression, overloads of operators and
// functions, the built-in variables made from the Shader XML, and the
// checks that end a program.
#pragma once
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "shadertool/builtin_functions.h"
#include "shadertool/shader_description.h"
#include "shadertool/syntax_tree.h"
#include "shadertool/types.h"

namespace ShaderTool {

class TranslationLog;

struct Symbol {
  std::string name;
  Type type;
  bool is_const = false;
  bool global = false;
  bool builtin = false;
  bool read_only = false;  // built-in inputs, constants and textures
  bool parameter = false;
  int scope_level = 0;
  Node *declaration = nullptr;
};

struct Function {
  std::string name;
  Type return_type;
  std::vector<Type> parameters;
  bool builtin = false;
  BuiltinFunction builtin_id = BuiltinFunction::kCount;
  bool declared = false;  // a prototype was seen
  bool defined = false;
  bool referenced = false;
  Node *node = nullptr;  // the definition, else the first prototype
  int reference_line = 0, reference_column = 0;
  const std::string *reference_file = nullptr;
  std::vector<std::string> assigned_outputs;  // members of `output` this function assigns
  std::vector<Function *> callees;
  bool returns_value = false;
};

// A type as written in a declaration.
struct DeclaredType {
  Type type;
  bool is_const;
  bool struct_specifier;  // the type was declared right here
  int line, column;
  const std::string *file;
};

class SemanticAnalyzer {
 public:
  // Deeper expressions and statements are refused before any recursive walk
  // of the tree could exhaust the stack.
  static constexpr int kMaxNestingDepth = 1000;

  SemanticAnalyzer(SyntaxTree &tree, TranslationLog &log) : tree_(tree), log_(log) {}

  // Declares the built-in variables and functions of this shader type.
  void Begin(const ShaderDescription &description, ShaderType shader_type, const std::string &file_name);

  // Types.
  Type BasicTypeOf(int token_kind) const;  // a TokenKind of a type keyword
  const StructType *DeclareStruct(Node *at, const std::string &name, Node *members);
  Type UserType(const std::string &name) const;
  void CheckDeclaredType(DeclaredType &declared);

  // Expressions; each returns its node with the type set.
  Node *Literal(Node *literal);
  Node *Reference(Node *variable);
  Node *Member(Node *object, Node *member);
  Node *Index(Node *object, Node *index, Node *at);
  Node *Call(Node *call);
  Node *Unary(Node *node);
  Node *Binary(Node *node);
  Node *Assign(Node *node);
  Node *Conditional(Node *node);

  // Statements.
  void CheckCondition(Node *condition);  // if, while, do, for
  Node *Return(Node *node);
  Node *Discard(Node *node);
  Node *Track(Node *node);  // checks the nesting depth

  // Declarations.
  Node *DeclareVariable(Node *list, Node *declarator, bool brace_list);
  void CheckBareDeclaration(Node *list);
  Node *FunctionHeader(const DeclaredType &declared, Node *function);
  void DeclarePrototype(Node *function);
  void BeginFunctionDefinition(Node *function);
  void EndFunctionDefinition(Node *function);
  void OpenScope();
  void CloseScope();
  bool InFunction() const { return current_function_ != nullptr; }

  // After a successful parse.
  void CheckProgram();

  bool NestingExceeded() const { return nesting_exceeded_; }
  bool HasBuiltinVariable(const std::string &name) const;

 private:
  void ErrorAt(const Node *node, const std::string &message);
  Symbol *Lookup(const std::string &name) const;
  Symbol *LookupInCurrentScope(const std::string &name) const;
  Symbol *AddSymbol(const std::string &name, const Type &type);
  Node *Fail(Node *node);  // marks with the error kind
  bool UsesIndexBuffer(Node *expression);
  bool IsModifiable(const Node *node) const;
  void NoteAssigned(const Node *target);
  const StructType *MakeBuiltinStruct(const std::string &name, std::vector<StructMember> members);
  void DeclareBuiltinVariable(const std::string &name, const StructType *type, bool read_only);
  Node *Construct(Node *call);
  Node *Convert(Node *value, const Type &to);
  Function *RegisterFunction(Node *function, bool definition);

  SyntaxTree &tree_;
  TranslationLog &log_;
  const ShaderDescription *description_ = nullptr;
  ShaderType shader_type_ = kVertexShader;
  std::string file_name_;
  std::deque<Symbol> symbols_;
  std::deque<Function> functions_storage_;
  std::deque<StructType> structs_storage_;
  std::vector<std::unordered_map<std::string, Symbol *>> scopes_;
  std::unordered_map<std::string, std::vector<Function *>> functions_;
  std::unordered_map<std::string, const StructType *> structs_;
  std::vector<std::string> builtin_variables_;
  Symbol *output_symbol_ = nullptr;
  const StructType *output_struct_ = nullptr;
  Function *current_function_ = nullptr;
  bool nesting_exceeded_ = false;
};

}  // namespace ShaderTool

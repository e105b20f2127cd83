// The typed ZTSL syntax tree. Nodes live in the tree's arena and point at
// each other; the translators walk them. Every node knows where its first
// token was.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "shadertool/types.h"

namespace ShaderTool {

struct Symbol;
struct Function;

enum class NodeKind : uint8_t {
  kTranslationUnit,      // children: external declarations
  kFunctionDefinition,   // children: parameters..., then the body (a block); no body: a prototype
  kParameter,            // text: name (may be empty); array_size; is_const
  kDeclarationList,      // children: declarators; struct_type set when it declares a struct
  kDeclarator,           // text: name; children: [initializer or initializer list]; symbol
  kInitializerList,      // children: items
  kBlock,                // children: statements; scoped
  kExpressionStatement,  // children: expression
  kEmptyStatement,
  kSelection,  // children: condition, then, [else]
  kWhile,      // children: condition (expression or declaration list), body
  kDoWhile,    // children: body, condition
  kFor,        // children: initialiser, condition or null, step or null, body
  kContinue,
  kBreak,
  kReturn,  // children: [value]
  kDiscard,
  kLiteral,      // text: the literal; literal_kind
  kVariable,     // text: name; symbol
  kMember,       // children: object; text: member name; swizzle when on a vector
  kIndex,        // children: object, index
  kCall,         // children: arguments; text: callee name; callee
  kUnary,        // children: operand; op
  kBinary,       // children: left, right; op
  kConditional,  // children: condition, then, else
  kAssignment,   // children: target, value; op
};

enum class Operator : uint8_t {
  kNone,
  kAssign,
  kAddAssign,
  kSubtractAssign,
  kMultiplyAssign,
  kDivideAssign,
  kModuloAssign,
  kLeftShiftAssign,
  kRightShiftAssign,
  kAndAssign,
  kOrAssign,
  kXorAssign,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kModulo,
  kLeftShift,
  kRightShift,
  kLess,
  kGreater,
  kLessEqual,
  kGreaterEqual,
  kEqual,
  kNotEqual,
  kBitAnd,
  kBitXor,
  kBitOr,
  kLogicalAnd,
  kLogicalOr,
  kPlus,
  kMinus,
  kNot,
  kBitNot,
  kPreIncrement,
  kPreDecrement,
  kPostIncrement,
  kPostDecrement,
  kIndex,
  kQuestion,
  kColon,
  kCount
};
const char *OperatorSpelling(Operator op);

enum class CalleeKind : uint8_t { kUnresolved, kUserFunction, kBuiltinFunction, kConstructor };
enum class LiteralKind : uint8_t { kBool, kInt, kUint, kFloat };

struct Node {
  NodeKind kind;
  int line = 0, column = 0;
  const std::string *file = nullptr;
  Type type;  // after checking; the error kind when a check failed
  std::vector<Node *> children;
  std::string text;
  Operator op = Operator::kNone;
  LiteralKind literal_kind = LiteralKind::kInt;
  CalleeKind callee = CalleeKind::kUnresolved;
  uint32_t int_value = 0;
  float float_value = 0;
  bool bool_value = false;
  bool is_constant = false;    // a constant expression
  bool is_const = false;       // const-qualified declaration or parameter
  bool scoped = false;         // a block that opens a scope
  bool parenthesized = false;  // the source had parentheses around it
  bool implicit = false;       // a conversion the checker added
  int array_size = 0;          // declarators and parameters: 0 none, -1 from the initializer list
  int builtin_id = -1;         // built-in function id
  int depth = 1;               // height of the subtree, bounded by the parser
  uint8_t swizzle[4] = {0, 0, 0, 0};
  int swizzle_count = 0;
  Symbol *symbol = nullptr;
  Function *function = nullptr;
  const StructType *struct_type = nullptr;  // declaration lists that declare a struct

  void Add(Node *child) {
    children.push_back(child);
    if (child && child->depth + 1 > depth) depth = child->depth + 1;
  }
  Node *Child(size_t i) const { return i < children.size() ? children[i] : nullptr; }
};

class SyntaxTree {
 public:
  Node *Make(NodeKind kind, int line, int column, const std::string *file) {
    nodes_.emplace_back();
    Node *node = &nodes_.back();
    node->kind = kind;
    node->line = line;
    node->column = column;
    node->file = file;
    return node;
  }
  Node *root = nullptr;
  void Clear() {
    nodes_.clear();
    root = nullptr;
  }

 private:
  std::deque<Node> nodes_;
};

// An indented listing of the tree with types, for debugging.
std::string DumpTree(const Node *root);

}  // namespace ShaderTool

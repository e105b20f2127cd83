// Parsing and checking one preprocessed ZTSL source: the grammar's actions
// build the syntax tree and call the semantic analyser as each construct is
// reduced.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "shadertool/semantic_analyzer.h"
#include "shadertool/syntax_tree.h"
#include "shadertool/tokenizer.h"

namespace ShaderTool {

class TranslationLog;

// One value on the parser's stack; plain data.
struct ZtslSemantic {
  Node *node;
  int line, column;
  const std::string *file;
  int token;  // TokenKind
  const char *text;
  uint32_t int_value;
  float float_value;
  bool bool_value;
  DeclaredType declared;
  int array_size;  // array specifiers: -1 for "[]", -2 for an invalid size
  Operator op;
};

// What the grammar's actions work with.
struct ParseContext {
  ParseContext(SyntaxTree &tree, TranslationLog &log) : tokenizer(&log), analyzer(tree, log), tree(tree), log(log) {}
  int Lex(ZtslSemantic &value);
  void SyntaxError(const char *message);
  Node *Make(NodeKind kind, const ZtslSemantic &at) { return tree.Make(kind, at.line, at.column, at.file); }
  Node *Make(NodeKind kind, const DeclaredType &at) { return tree.Make(kind, at.line, at.column, at.file); }

  Tokenizer tokenizer;
  SemanticAnalyzer analyzer;
  SyntaxTree &tree;
  TranslationLog &log;
  Token token;
  std::deque<std::string> strings;
  bool stopped = false;
};

// A parsed and checked source. The tree and its symbols stay valid while
// the object lives.
class ShaderProgram {
 public:
  // Parses one preprocessed source (with its line markers) and makes the
  // whole-program checks; false when any error was written to the log.
  bool Parse(const ShaderDescription &description, ShaderType shader_type, const std::string &file_name,
             std::string_view preprocessed, int first_line, TranslationLog &log);
  const Node *Root() const { return tree_.root; }

 private:
  SyntaxTree tree_;
  std::unique_ptr<ParseContext> context_;
};

}  // namespace ShaderTool

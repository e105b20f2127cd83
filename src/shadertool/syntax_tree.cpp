/*
 * Spells operators and node kinds as text and prints a syntax tree as an indented listing for
 * debugging. DumpTree starts Dump at depth zero, and Dump recurses into every child one level
 * deeper. Each line holds the kind, operator, text, call kind, qualifiers, type and the source
 * position.
 */
#include "shadertool/syntax_tree.h"

namespace ShaderTool {

const char *OperatorSpelling(Operator op) {
  static const char *const kSpellings[] = {
      "",   "=",  "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=", "+", "-",
      "*",  "/",  "%",  "<<", ">>", "<",  ">",  "<=",  ">=",  "==", "!=", "&",  "^", "|",
      "&&", "||", "+",  "-",  "!",  "~",  "++", "--",  "++",  "--", "[]", "?",  ":",
  };
  // Adding an Operator without a spelling, or a spelling without an Operator, fails to compile
  // here; kNames below has no such check, so its order must follow NodeKind by hand.
  static_assert(sizeof kSpellings / sizeof kSpellings[0] == size_t(Operator::kCount));
  return kSpellings[int(op)];
}

namespace {

const char *KindName(NodeKind kind) {
  static const char *const kNames[] = {
      "translation unit",
      "function",
      "parameter",
      "declaration",
      "declarator",
      "initializer list",
      "block",
      "expression statement",
      "empty statement",
      "if",
      "while",
      "do-while",
      "for",
      "continue",
      "break",
      "return",
      "discard",
      "literal",
      "variable",
      "member",
      "index",
      "call",
      "unary",
      "binary",
      "conditional",
      "assignment",
  };
  return kNames[int(kind)];
}

void Dump(const Node *node, int depth, std::string &out) {
  // The indent is written before the null check, so a missing child shows as "(none)" at its own
  // depth.
  out.append(size_t(depth) * 2, ' ');
  if (!node) {
    out += "(none)\n";
    return;
  }
  out += KindName(node->kind);
  if (node->op != Operator::kNone) {
    out += " '";
    out += OperatorSpelling(node->op);
    // Pre- and post-increment share a spelling, so only the postfix forms are marked.
    out += node->op == Operator::kPostIncrement || node->op == Operator::kPostDecrement ? "' postfix" : "'";
  }
  if (!node->text.empty()) out += " " + node->text;
  if (node->kind == NodeKind::kCall) {
    // Indexed by CalleeKind in declaration order; an unresolved call adds nothing.
    static const char *const kCallees[] = {"", " (function)", " (built-in)", " (constructor)"};
    out += kCallees[int(node->callee)];
  }
  if (node->is_const) out += " const";
  if (node->array_size > 0) out += " [" + std::to_string(node->array_size) + "]";
  if (node->implicit) out += " (implicit)";
  // Kinds from kLiteral on are expressions and always show their type, even the error type; other
  // nodes show it only when it is not the error type.
  if (node->kind != NodeKind::kTranslationUnit && node->kind != NodeKind::kBlock &&
      (node->type.base != BaseType::kError || node->kind >= NodeKind::kLiteral))
    out += " : " + TypeName(node->type);
  out += " @" + std::to_string(node->line) + ":" + std::to_string(node->column) + "\n";
  for (const Node *child : node->children) Dump(child, depth + 1, out);
}

}  // namespace

std::string DumpTree(const Node *root) {
  std::string out;
  if (root) Dump(root, 0, out);
  return out;
}

}  // namespace ShaderTool

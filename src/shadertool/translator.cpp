/*
 * Emits target code text from the checked syntax tree; CreateTranslator picks the target class.
 * Translate resets state, calls Prepare, and writes each top-level node into body_ through out_.
 * It then calls Finish, WriteDeclarations and WriteHeader, and joins header_, a blank line,
 * declarations_ and body_. Statements nest through WriteBody, with depth_ setting the indentation.
 * Problems go through Error, which clears success_ and logs each distinct message once per call to
 * Translate.
 */
#include "shadertool/translator.h"

#include "shadertool/builtin_functions.h"
#include "shadertool/glsl_translators.h"
#include "shadertool/hlsl_translators.h"
#include "shadertool/semantic_analyzer.h"
#include "shadertool/shader_targets.h"
#include "shadertool/spirv_translator.h"
#include "shadertool/translation_log.h"

namespace ShaderTool {

Translator::~Translator() = default;

bool Translator::Translate(const Node *root, const ShaderDescription &description, uint32_t level, uint32_t target,
                           ShaderType shader_type, uint32_t version, TranslationLog &log, std::string &code) {
  // TranslatorFor reuses translators across sources and runs, so each call starts from a clean
  // state.
  Reset();
  description_ = &description;
  level_ = level;
  target_ = target;
  shader_type_ = shader_type;
  version_ = version;
  log_ = &log;
  Prepare();
  if (root)
    for (const Node *item : root->children) WriteTopLevel(item);
  // The header and declarations are produced after the body walk but placed before it in the final
  // code.
  Finish();
  WriteDeclarations();
  WriteHeader();
  code = header_;
  if (!header_.empty()) code += "\n";
  code += declarations_;
  code += body_;
  // log_ is cleared after the call, and Error checks it for null before writing.
  log_ = nullptr;
  return success_;
}

void Translator::Reset() {
  header_.clear();
  declarations_.clear();
  body_.clear();
  // Writing goes to body_ unless out_ is pointed elsewhere.
  out_ = &body_;
  depth_ = 0;
  success_ = true;
  current_function_ = nullptr;
  // Each call reports its own problems, even ones already reported for an earlier source.
  reported_.clear();
}

void Translator::Error(const std::string &message) {
  success_ = false;
  // One line per distinct problem: a construct used a hundred times is
  // still one thing to fix.
  if (!reported_.insert(message).second || !log_) return;
  log_->Error(message);
}

void Translator::Unsupported(const std::string &message) { Error(message); }

// The compound assignments are included, so "a &= b" also needs bitwise support.
bool Translator::IsBitwise(Operator op) {
  switch (op) {
    case Operator::kBitNot:
    case Operator::kBitAnd:
    case Operator::kBitOr:
    case Operator::kBitXor:
    case Operator::kLeftShift:
    case Operator::kRightShift:
    case Operator::kAndAssign:
    case Operator::kOrAssign:
    case Operator::kXorAssign:
    case Operator::kLeftShiftAssign:
    case Operator::kRightShiftAssign: return true;
    default: return false;
  }
}

// Calls to user functions count as side effects without looking inside them, and so does the
// sincos builtin; any other node has side effects only through its children.
bool Translator::HasSideEffects(const Node *e) {
  if (!e) return false;
  switch (e->kind) {
    case NodeKind::kAssignment: return true;
    case NodeKind::kUnary:
      if (e->op == Operator::kPreIncrement || e->op == Operator::kPreDecrement || e->op == Operator::kPostIncrement ||
          e->op == Operator::kPostDecrement)
        return true;
      break;
    case NodeKind::kCall:
      if (e->callee == CalleeKind::kUserFunction) return true;
      if (e->callee == CalleeKind::kBuiltinFunction && e->builtin_id == int(BuiltinFunction::k_sincos)) return true;
      break;
    default: break;
  }
  for (const Node *child : e->children)
    if (HasSideEffects(child)) return true;
  return false;
}

// The body is the last child only if it is a block; otherwise the function is a prototype, and
// WriteFunction ends it with ";".
const Node *Translator::FunctionBody(const Node *function) {
  if (function->children.empty()) return nullptr;
  const Node *last = function->children.back();
  return last && last->kind == NodeKind::kBlock ? last : nullptr;
}

// Only the element type is named; callers append array sizes after the name.
std::string Translator::TypeName(const Type &type) { return ShaderTool::TypeName(type.Element()); }

std::string Translator::CalleeName(const Node *call) {
  if (call->callee == CalleeKind::kConstructor) return TypeName(call->type);
  if (call->callee == CalleeKind::kUserFunction) return UserName(call->text);
  const auto rename = renames_.find(call->text);
  // Builtin calls use the target's name from renames_ when there is one, and otherwise keep their
  // source spelling.
  return rename != renames_.end() ? rename->second : call->text;
}

// ---- top level and statements ----

void Translator::WriteTopLevel(const Node *node) {
  if (!node) return;
  if (node->kind == NodeKind::kFunctionDefinition) {
    WriteFunction(node);
  } else if (node->kind == NodeKind::kDeclarationList) {
    if (node->struct_type) WriteStruct(node);
    WriteDeclarationStatement(node);
    // A blank line follows a top-level declaration unless the list declared no variables.
    if (!node->children.empty()) Out("\n");
  }
}

void Translator::WriteFunction(const Node *function) {
  current_function_ = function;
  Out(TypeName(function->type) + " " + UserName(function->text) + "(");
  bool first = true;
  for (const Node *parameter : function->children) {
    if (parameter->kind != NodeKind::kParameter) continue;
    // f(void) has no parameters in any target.
    if (parameter->type.base == BaseType::kVoid && parameter->text.empty()) continue;
    if (!first) Out(", ");
    first = false;
    if (parameter->is_const) Out("const ");
    Out(TypeName(parameter->type));
    if (!parameter->text.empty()) Out(" " + UserName(parameter->text));
    // The size goes after the name, as in "float a[4]".
    if (parameter->type.array > 0) Out("[" + std::to_string(parameter->type.array) + "]");
  }
  Out(")");
  const Node *body = FunctionBody(function);
  if (!body) {
    Out(";\n\n");
    current_function_ = nullptr;
    return;
  }
  Out("\n");
  WriteBody(body);
  Out("\n");
  current_function_ = nullptr;
}

// A body that is a single statement is also wrapped in braces, so "if (c) x = 1;" gets a block.
void Translator::WriteBody(const Node *statement) {
  Indent();
  Out("{\n");
  ++depth_;
  if (statement && statement->kind == NodeKind::kBlock) {
    for (const Node *child : statement->children) WriteStatement(child);
  } else {
    WriteStatement(statement);
  }
  --depth_;
  Indent();
  Out("}\n");
}

void Translator::WriteStatement(const Node *s) {
  if (!s) return;
  switch (s->kind) {
    case NodeKind::kBlock: WriteBody(s); break;
    case NodeKind::kDeclarationList:
      if (s->struct_type) WriteStruct(s);
      WriteDeclarationStatement(s);
      break;
    case NodeKind::kExpressionStatement: WriteExpressionStatement(s); break;
    case NodeKind::kEmptyStatement: break;
    case NodeKind::kSelection: WriteSelection(s); break;
    case NodeKind::kWhile: WriteWhile(s); break;
    case NodeKind::kDoWhile: WriteLoop(s); break;
    case NodeKind::kFor: WriteFor(s); break;
    case NodeKind::kContinue:
    case NodeKind::kBreak:
    case NodeKind::kReturn:
    case NodeKind::kDiscard: WriteJump(s); break;
    default:
      // An expression where a statement was expected does not occur in a
      // checked tree; write it as a statement all the same.
      Indent();
      WriteExpression(s);
      Out(";\n");
      break;
  }
}

void Translator::WriteExpressionStatement(const Node *statement) {
  Indent();
  WriteExpression(statement->Child(0));
  Out(";\n");
}

std::string Translator::DeclaratorPrefix(const Node *list) {
  return std::string(list->is_const ? "const " : "") + TypeName(list->type);
}

void Translator::WriteDeclarator(const Node *list, const Node *declarator) {
  Out(UserName(declarator->text));
  if (declarator->array_size > 0) Out("[" + std::to_string(declarator->array_size) + "]");
  const Node *initializer = declarator->Child(0);
  if (!initializer) return;
  if (initializer->kind == NodeKind::kInitializerList) {
    WriteInitializerList(declarator);
    return;
  }
  (void)list;
  Out(" = ");
  WriteExpression(initializer);
}

void Translator::WriteDeclarationStatement(const Node *list) {
  // Each declarator becomes its own statement with the type repeated: "float a, b;" is written as
  // "float a;" and "float b;".
  for (const Node *declarator : list->children) {
    Indent();
    Out(DeclaratorPrefix(list) + " ");
    WriteDeclarator(list, declarator);
    Out(";\n");
  }
}

void Translator::WriteInitializerList(const Node *declarator) {
  Out(" =\n");
  WriteListItems(declarator->Child(0), "{", "}");
}

void Translator::WriteListItems(const Node *items, const char *open, const char *close) {
  Indent();
  Out(std::string(open) + "\n");
  ++depth_;
  for (size_t i = 0; i < items->children.size(); ++i) {
    Indent();
    WriteExpression(items->children[i]);
    Out(i + 1 < items->children.size() ? ",\n" : "\n");
  }
  --depth_;
  Indent();
  Out(close);
}

void Translator::WriteStruct(const Node *list) {
  const StructType *type = list->struct_type;
  Indent();
  Out("struct " + UserName(type->name) + "\n");
  Indent();
  Out("{\n");
  for (const StructMember &member : type->members) {
    Indent();
    // Members get one tab more than the struct line.
    Out("\t" + TypeName(member.type) + " " + UserName(member.name) + ";\n");
  }
  Indent();
  Out("};\n\n");
}

void Translator::WriteSelection(const Node *selection) {
  Indent();
  Out("if (");
  WriteExpression(selection->Child(0));
  Out(")\n");
  WriteBody(selection->Child(1));
  const Node *otherwise = selection->Child(2);
  if (!otherwise) return;
  Indent();
  Out("else\n");
  WriteBody(otherwise);
}

void Translator::WriteWhile(const Node *loop) {
  Indent();
  Out("while (");
  const Node *condition = loop->Child(0);
  // A declaration used as the condition writes only its first declarator.
  if (condition && condition->kind == NodeKind::kDeclarationList && !condition->children.empty()) {
    Out(DeclaratorPrefix(condition) + " ");
    WriteDeclarator(condition, condition->children[0]);
  } else {
    WriteExpression(condition);
  }
  Out(")\n");
  WriteBody(loop->Child(1));
}

void Translator::WriteLoop(const Node *loop) {
  Indent();
  Out("do\n");
  WriteBody(loop->Child(0));
  Indent();
  Out("while (");
  WriteExpression(loop->Child(1));
  Out(");\n");
}

void Translator::WriteFor(const Node *loop) {
  Indent();
  Out("for (");
  const Node *init = loop->Child(0);
  if (init && init->kind == NodeKind::kDeclarationList && !init->children.empty()) {
    Out(DeclaratorPrefix(init) + " ");
    // In a for-init, the declarators share one type prefix and are separated by commas.
    for (size_t i = 0; i < init->children.size(); ++i) {
      if (i) Out(", ");
      WriteDeclarator(init, init->children[i]);
    }
  } else if (init && init->kind == NodeKind::kExpressionStatement) {
    WriteExpression(init->Child(0));
  }
  Out("; ");
  const Node *condition = loop->Child(1);
  if (condition && condition->kind == NodeKind::kDeclarationList && !condition->children.empty()) {
    Out(DeclaratorPrefix(condition) + " ");
    WriteDeclarator(condition, condition->children[0]);
  } else if (condition) {
    WriteExpression(condition);
  }
  Out("; ");
  if (loop->Child(2)) WriteExpression(loop->Child(2));
  Out(")\n");
  WriteBody(loop->Child(3));
}

void Translator::WriteJump(const Node *jump) {
  Indent();
  switch (jump->kind) {
    case NodeKind::kBreak: Out("break"); break;
    case NodeKind::kContinue: Out("continue"); break;
    case NodeKind::kDiscard: Out("discard"); break;
    default:
      Out("return");
      if (jump->Child(0)) {
        Out(" ");
        WriteExpression(jump->Child(0));
      }
      break;
  }
  Out(";\n");
}

// ---- expressions ----

void Translator::WriteExpression(const Node *e) {
  if (!e) return;
  // Every expression node is checked, so one unsigned subexpression fails the whole translation.
  if (e->type.base == BaseType::kUint && !unsigned_supported_) Unsupported("unsigned integers are not supported.");
  if (e->parenthesized) Out("(");
  switch (e->kind) {
    case NodeKind::kLiteral: WriteLiteral(e); break;
    case NodeKind::kVariable: WriteVariable(e); break;
    case NodeKind::kCall: WriteCall(e); break;
    default: WriteOperator(e); break;
  }
  if (e->parenthesized) Out(")");
}

void Translator::WriteVariable(const Node *variable) {
  if (variable->symbol && variable->symbol->builtin) {
    WriteConstantReference(variable);
    return;
  }
  Out(UserName(variable->text));
}

void Translator::WriteConstantReference(const Node *variable) { Out(variable->text); }

void Translator::WriteFloat(const Node *literal, bool suffix) {
  std::string text = literal->text;
  while (!text.empty() && (text.back() == 'f' || text.back() == 'F')) text.pop_back();
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  if (text[0] == '.') text = "0" + text;
  if (text.back() == '.') text += "0";
  if (suffix) text += "f";
  Out(text);
}

void Translator::WriteLiteral(const Node *literal) {
  switch (literal->literal_kind) {
    case LiteralKind::kBool: Out(literal->bool_value ? "true" : "false"); break;
    case LiteralKind::kFloat: WriteFloat(literal, true); break;
    case LiteralKind::kUint:
      // This check is based on the literal's kind; the one in WriteExpression is based on the
      // node's type.
      if (!unsigned_supported_) Unsupported("unsigned integers are not supported.");
      Out(literal->text);
      break;
    case LiteralKind::kInt: Out(literal->text); break;
  }
}

void Translator::WriteCall(const Node *call) {
  Out(CalleeName(call) + "(");
  for (size_t i = 0; i < call->children.size(); ++i) {
    if (i) Out(", ");
    WriteExpression(call->children[i]);
  }
  Out(")");
}

void Translator::WriteOperator(const Node *e) {
  // The check applies to every node that reaches here, whatever its kind.
  if (IsBitwise(e->op) && !bitwise_supported_) Unsupported("bit-wise operations are not supported.");
  switch (e->kind) {
    case NodeKind::kUnary: {
      const bool postfix = e->op == Operator::kPostIncrement || e->op == Operator::kPostDecrement;
      if (postfix) {
        WriteExpression(e->Child(0));
        Out(OperatorSpelling(e->op));
        break;
      }
      Out(OperatorSpelling(e->op));
      // "- -x" must not become "--x".
      const size_t at = out_->size();
      WriteExpression(e->Child(0));
      const char first = at < out_->size() ? (*out_)[at] : 0;
      // at is where the operand's text starts, so -(-x) without parentheses becomes "- -x"; a
      // parenthesized operand starts with "(" and gets no space.
      if ((first == '-' || first == '+') && first == OperatorSpelling(e->op)[0]) out_->insert(at, " ");
      break;
    }
    case NodeKind::kBinary:
    case NodeKind::kAssignment:
      WriteExpression(e->Child(0));
      Out(std::string(" ") + OperatorSpelling(e->op) + " ");
      WriteExpression(e->Child(1));
      break;
    case NodeKind::kIndex:
      WriteExpression(e->Child(0));
      Out("[");
      WriteExpression(e->Child(1));
      Out("]");
      break;
    case NodeKind::kMember:
      WriteExpression(e->Child(0));
      // Swizzles such as ".xyz" are written as they are; other member names go through UserName.
      Out("." + (e->swizzle_count > 0 ? e->text : UserName(e->text)));
      break;
    case NodeKind::kConditional:
      WriteExpression(e->Child(0));
      Out(" ? ");
      WriteExpression(e->Child(1));
      Out(" : ");
      WriteExpression(e->Child(2));
      break;
    default: break;
  }
}

// Any value other than the nine targets gives null, which TranslateForTarget reports as not
// supported by this build.
std::unique_ptr<Translator> CreateTranslator(uint32_t target) {
  switch (target) {
    case kTargetESSL20: return std::make_unique<ESSL20Translator>();
    case kTargetESSL30: return std::make_unique<ESSL30Translator>();
    case kTargetGLSL21: return std::make_unique<GLSL21Translator>();
    case kTargetGLSL31: return std::make_unique<GLSL31Translator>();
    case kTargetHLSL9: return std::make_unique<HLSL9Translator>();
    case kTargetHLSL11: return std::make_unique<HLSL11Translator>();
    case kTargetHLSL12: return std::make_unique<HLSL12Translator>();
    case kTargetPSSL: return std::make_unique<PSSLTranslator>();
    case kTargetSPIRV: return std::make_unique<SPIRVTranslator>();
    default: return nullptr;
  }
}

}  // namespace ShaderTool

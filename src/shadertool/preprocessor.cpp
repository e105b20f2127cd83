/*
 * Runs the directive grammar (ppparse) over a source whose tokens come from Lex, and keeps nested
 * conditional state in states_. Included files are spliced into the token stream between "@f" line
 * markers, and kept lines are collected in output_. After a parse with no errors, each
 * definition's value replaces whole-word uses of its name. Definitions live in one vector searched
 * front to back, so the earliest entry of a name wins; the constructor makes the built-ins once,
 * and each Preprocess call cuts back to them before adding that run's definitions. Expression
 * values travel as PPSemantic, whose texts are indices into pool_.
 */
#include "shadertool/preprocessor.h"

#include <algorithm>
#include <cstring>

#include "preprocessor_parser.hpp"
#include "shadertool/shader_targets.h"
#include "shadertool/source_reader.h"
#include "shadertool/translation_log.h"

namespace ShaderTool {

namespace {

// ASCII letters, digits and underscore only; used both to check extra definition names and to find
// word boundaries during substitution.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the line starting at `line_start` is a line marker ("@f" after
// optional blanks), whose file name must not be substituted.
bool IsMarkerLine(const std::string &text, size_t line_start) {
  while (line_start < text.size() && (text[line_start] == ' ' || text[line_start] == '\t')) ++line_start;
  return text.compare(line_start, 2, "@f") == 0;
}

// Builds an integer value; the other fields keep PPValue's defaults.
PPValue Integer(int32_t value) {
  PPValue v;
  v.kind = PPKind::kInteger;
  v.integer = value;
  return v;
}
// quoted marks text that came from a string literal: substitution writes it back inside double
// quotes, and Constant stops at it instead of following it as a name.
PPValue Text(std::string text, bool quoted) {
  PPValue v;
  v.kind = PPKind::kText;
  v.text = std::move(text);
  v.quoted = quoted;
  return v;
}

// Texts and kNone count as false, so an undefined name in an if expression takes the false branch.
bool Truth(const PPSemantic &value) {
  if (value.kind == PPKind::kInteger) return value.integer != 0;
  if (value.kind == PPKind::kFloat) return value.number != 0.0f;
  return false;
}

// Mixed integer/float arithmetic and comparisons go through this; a kNone operand becomes 0.0f.
float AsFloat(const PPSemantic &value) {
  if (value.kind == PPKind::kInteger) return float(value.integer);
  if (value.kind == PPKind::kFloat) return value.number;
  return 0.0f;
}

// Integer arithmetic wraps like the 32-bit machine word instead of being
// undefined on overflow.
int32_t Wrap(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// The sets a _IS_ARRAY_NODE_DEFINED call may ask about.
bool HasArrayNode(const ShaderDescription &d, const std::string &array, const std::string &id, bool &known) {
  // Assumed known until every array name below has been tried; only the fall-through at the end
  // clears it.
  known = true;
  auto in = [&id](const auto &list) {
    for (const auto &item : list)
      if (item.name == id) return true;
    return false;
  };
  if (array == "buffers") return in(d.buffers);
  if (array == "constants") return in(d.constants);
  if (array == "definitions") return in(d.definitions);
  if (array == "pixel_constants") return in(d.pixel_constants);
  // pixel_outputs holds plain names, unlike the other lists whose items carry a name field, so it
  // is searched on its own.
  if (array == "pixel_output") {
    for (const auto &name : d.pixel_outputs)
      if (name == id) return true;
    return false;
  }
  if (array == "pixel_textures") return in(d.pixel_textures);
  if (array == "vertex_constants") return in(d.vertex_constants);
  if (array == "vertex_input") return in(d.vertex_inputs);
  if (array == "vertex_output") return in(d.vertex_outputs);
  known = false;
  return false;
}

}  // namespace

// Each target gets its own bit, from _TARGET_ESSL20 = 1 up to _TARGET_SPIRV = 256.
ShaderPreprocessor::ShaderPreprocessor() : tokenizer_(nullptr) {
  AddDefinition("_HALF_PI", Text("1.5707963268f", false), false);
  AddDefinition("_PI", Text("3.1415926536f", false), false);
  AddDefinition("_TWO_PI", Text("6.2831853072f", false), false);
  const char *targets[] = {"ESSL20", "ESSL30", "GLSL21", "GLSL31", "HLSL9", "HLSL11", "HLSL12", "PSSL", "SPIRV"};
  for (int i = 0; i < 9; ++i) AddDefinition(std::string("_TARGET_") + targets[i], Integer(1 << i), false);
  // The groups; _TARGET_PSSL and _TARGET_SPIRV repeat names above, and the
  // first entry of a name is the one found.
  const char *groups[] = {"ESSL", "GLSL", "HLSL", "PSSL", "SPIRV"};
  // These are pushed directly rather than through AddDefinition, so no duplicate check runs.
  // _TARGET_PSSL therefore evaluates to 128, not 8, and ListDefinitions prints both entries.
  for (int i = 0; i < 5; ++i) {
    PreprocessorDefinition definition;
    definition.name = std::string("_TARGET_") + groups[i];
    definition.value = Integer(1 << i);
    definitions_.push_back(definition);
  }
  // Everything after this index belongs to one run and is dropped at the start of the next
  // Preprocess.
  builtin_count_ = definitions_.size();
}

// Linear search in insertion order; the first match wins, which is what makes built-ins and
// earlier definitions take priority over later entries with the same name.
const PreprocessorDefinition *ShaderPreprocessor::Find(const std::string &name) const {
  for (const auto &definition : definitions_)
    if (definition.name == name) return &definition;
  return nullptr;
}

// A name that already exists is ignored without an error; callers that must report a redefinition
// check Find themselves first.
void ShaderPreprocessor::AddDefinition(const std::string &name, PPValue value, bool target_dependent) {
  if (Find(name)) return;
  PreprocessorDefinition definition;
  definition.name = name;
  definition.value = std::move(value);
  definition.target_dependent = target_dependent;
  definitions_.push_back(std::move(definition));
}

// Takes "NAME=VALUE". Both sides are split at the first '=', so the value may itself contain '='.
bool ShaderPreprocessor::AddExtraDefinition(const std::string &pair, TranslationLog &log) {
  const size_t equals = pair.find('=');
  const std::string name = pair.substr(0, equals);
  const std::string value = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
  auto refuse = [&] {
    log.Error(Format("invalid additional preprocessor definition '%s=%s' specified.", name.c_str(), value.c_str()));
    return false;
  };
  // A pair with no '=' is refused, as is a name starting with an underscore, which keeps such
  // names for the built-ins.
  if (name.empty() || name[0] == '_' || equals == std::string::npos) return refuse();
  for (char c : name)
    if (!IsNameChar(c)) return refuse();
  if (Find(name)) {
    log.Error(Format("redefinition of '%s'.", name.c_str()));
    return false;
  }
  Token token;
  // The value must form a single token. For example, "SCALE=2.5" becomes a float, while "A=1 2"
  // falls to the default branch and is refused.
  const TokenKind kind = Tokenizer::ClassifySingleToken(value, &token);
  PPValue parsed;
  bool target_dependent = false;
  switch (kind) {
    case TokenKind::ZTSL_FLOAT_CONSTANT:
      parsed.kind = PPKind::kFloat;
      parsed.number = token.float_value;
      break;
    case TokenKind::ZTSL_INT_CONSTANT:
    case TokenKind::ZTSL_UINT_CONSTANT: parsed = Integer(int32_t(token.int_value)); break;
    case TokenKind::kString:
      // Refuses a string whose closing quote is missing.
      if (value.size() < 2 || value.back() != '"') return refuse();
      parsed = Text(token.text, true);
      break;
    // An identifier copies the current value of an existing definition, including its target
    // dependence. "ALIAS=_PI" therefore stores _PI's unquoted text, not a link to _PI.
    case TokenKind::ZTSL_IDENTIFIER: {
      const PreprocessorDefinition *existing = Find(token.text);
      if (!existing) return refuse();
      parsed = existing->value;
      target_dependent = existing->target_dependent;
      break;
    }
    default: return refuse();
  }
  AddDefinition(name, parsed, target_dependent);
  return true;
}

bool ShaderPreprocessor::Preprocess(const ShaderDescription &description, uint32_t target, const ShaderSource &source,
                                    const std::vector<std::string> &extra_definitions, bool list_only,
                                    TranslationLog &log) {
  // The error count taken here is the baseline; success means no errors were added during this
  // run, whatever the log held before.
  log_ = &log;
  errors_before_ = log.ErrorCount();
  description_ = &description;
  // Drops the previous run's definitions so the same object can be reused.
  definitions_.resize(builtin_count_);
  output_.clear();
  depth_ = 0;
  // Level 0 is always active.
  states_[0] = 1;
  pool_.clear();
  call_arguments_.clear();
  include_count_ = 0;
  target_dependent_ = false;
  last_if_ = PPSemantic{};
  newest_file_time_ = std::max(description.modification_time, source.modification_time);

  // Definitions of this run.
  AddDefinition("_TARGET", Text(std::string("_TARGET_") + TargetName(target), false), true);
  AddDefinition("_TARGET_GROUP", Text(std::string("_TARGET_") + TargetGroupName(target), false), true);
  AddDefinition("_TEXTURE_COORDINATE_AXIS_V_POINTS_UP", Integer((target & 15) ? 1 : 0), true);
  // Because AddDefinition skips existing names, a description definition can't override a built-in
  // or the run definitions above. A value that is not a single constant becomes quoted text if it
  // is shorter than kMaxTokenLength; otherwise it is stored as kNone.
  for (const auto &definition : description.definitions) {
    Token token;
    const TokenKind kind = Tokenizer::ClassifySingleToken(definition.value, &token);
    PPValue value;
    if (kind == TokenKind::ZTSL_INT_CONSTANT || kind == TokenKind::ZTSL_UINT_CONSTANT) {
      value = Integer(int32_t(token.int_value));
    } else if (kind == TokenKind::ZTSL_BOOL_CONSTANT) {
      value = Integer(token.bool_value ? 1 : 0);
    } else if (kind == TokenKind::ZTSL_FLOAT_CONSTANT) {
      value.kind = PPKind::kFloat;
      value.number = token.float_value;
    } else if (definition.value.size() < size_t(kMaxTokenLength)) {
      value = Text(definition.value, true);
    }
    AddDefinition(definition.name, value, false);
  }
  // The ray flag names are defined only for these two shader types, one bit per flag after
  // RAY_FLAGS_NONE = 0.
  if (source.type == kRayClosestHitShader || source.type == kRayGenerationShader) {
    const char *flags[] = {"RAY_FLAGS_OPAQUE",
                           "RAY_FLAGS_NO_OPAQUE",
                           "RAY_FLAGS_TERMINATE_ON_FIRST_HIT",
                           "RAY_FLAGS_SKIP_CLOSEST_HIT_SHADER",
                           "RAY_FLAGS_CULL_BACK_FACING_TRIANGLES",
                           "RAY_FLAGS_CULL_FRONT_FACING_TRIANGLES",
                           "RAY_FLAGS_CULL_OPAQUE",
                           "RAY_FLAGS_CULL_NO_OPAQUE"};
    AddDefinition("RAY_FLAGS_NONE", Integer(0), false);
    for (int i = 0; i < 8; ++i) AddDefinition(flags[i], Integer(1 << i), false);
  }
  // The result is not checked: a refused pair has already logged an error, which the error-count
  // comparisons below turn into failure.
  for (const auto &pair : extra_definitions) AddExtraDefinition(pair, log);

  // All definitions of this run are in place by now, so the listing shows what the source would
  // see.
  if (list_only) {
    ListDefinitions(log);
    return log.ErrorCount() == errors_before_;
  }

  SourceReader &reader = reader_ ? *reader_ : DefaultSourceReader();
  (void)reader;
  tokenizer_.SetLog(&log);
  tokenizer_.Start(source.file_name, source.code, source.first_line, true);
  const int result = ppparse(this);
  // An if left open at the end of the source is reported at the last if directive read, and only
  // when nothing else failed.
  if (log.ErrorCount() == errors_before_ && depth_ > 0) ErrorAt(last_if_, "expected endif directive.");
  // Substitution runs only on a clean parse, so the output of a failed run still holds unreplaced
  // names.
  if (log.ErrorCount() == errors_before_) Substitute();
  return result == 0 && log.ErrorCount() == errors_before_;
}

// Names are left-aligned in a column as wide as the longest name; kNone definitions print with an
// empty value.
void ShaderPreprocessor::ListDefinitions(TranslationLog &log) const {
  int width = 0;
  for (const auto &definition : definitions_) width = std::max(width, int(definition.name.size()));
  for (const auto &definition : definitions_) {
    std::string value;
    switch (definition.value.kind) {
      case PPKind::kFloat: value = Format("%f", double(definition.value.number)); break;
      case PPKind::kInteger: value = Format("%i", definition.value.integer); break;
      case PPKind::kText: value = definition.value.text; break;
      case PPKind::kNone: break;
    }
    log.Write(Format("%-*s %s\n", width, definition.name.c_str(), value.c_str()));
  }
}

// Runs one pass over the whole output per definition, in definition order. Text inserted by one
// pass is scanned only by the passes that come after it.
void ShaderPreprocessor::Substitute() {
  for (const auto &definition : definitions_) {
    const std::string &name = definition.name;
    // Skips the pass entirely when the name never appears, even as part of a longer word.
    if (output_.find(name) == std::string::npos) continue;
    std::string value;
    switch (definition.value.kind) {
      // A kNone value (a define without a value, or a description value too long to keep) replaces
      // the name with nothing.
      case PPKind::kFloat: value = Format("%f", double(definition.value.number)); break;
      case PPKind::kInteger: value = Format("%i", definition.value.integer); break;
      case PPKind::kText:
        value = definition.value.quoted ? "\"" + definition.value.text + "\"" : definition.value.text;
        break;
      case PPKind::kNone: break;
    }
    std::string result;
    result.reserve(output_.size());
    size_t copied = 0, at = 0;
    // Line markers keep their file names. The line of each use is found by
    // walking forward from newline to newline once per pass, never back
    // from the use, so one long line with many uses stays linear.
    size_t line_start = 0, next_newline = output_.find('\n');
    bool marker_line = IsMarkerLine(output_, 0);
    while ((at = output_.find(name, at)) != std::string::npos) {
      const size_t end = at + name.size();
      // Whole-word test: "FOO" in "FOOD FOO" matches only the second occurrence, because 'D' is a
      // name character.
      bool whole = (at == 0 || !IsNameChar(output_[at - 1])) && (end >= output_.size() || !IsNameChar(output_[end]));
      // Only whole-word hits move the line cursor forward, and the cursor never moves backwards,
      // because later hits are always further along.
      if (whole && next_newline < at) {
        while (next_newline < at) {
          line_start = next_newline + 1;
          next_newline = output_.find('\n', line_start);
        }
        marker_line = IsMarkerLine(output_, line_start);
      }
      if (marker_line) whole = false;
      if (!whole) {
        at = end;
        continue;
      }
      result.append(output_, copied, at - copied);
      result += value;
      copied = at = end;
    }
    // No replacement happened, so output_ is kept as it is and the copy is discarded.
    if (copied == 0) continue;
    result.append(output_, copied, std::string::npos);
    output_.swap(result);
  }
}

// Texts are kept by index rather than by pointer, so values on the parser's stack stay valid while
// the vector grows; the pool is cleared at each run.
int ShaderPreprocessor::Pool(std::string text) {
  pool_.push_back(std::move(text));
  return int(pool_.size()) - 1;
}

void ShaderPreprocessor::ErrorAt(const PPSemantic &at, const std::string &message) {
  log_->CompilerError(at.file ? *at.file : std::string(), at.line, at.column, message);
}

// Suppresses errors from expressions inside branches that can't affect the output, such as an
// undefined macro call under a false if.
void ShaderPreprocessor::EvaluationError(const PPSemantic &at, const std::string &message) {
  if (evaluation_active_) ErrorAt(at, message);
}

int ShaderPreprocessor::Lex(PPSemantic &value) {
  tokenizer_.Next(token_);
  value = PPSemantic{};
  value.line = token_.line;
  value.column = token_.column;
  value.file = token_.file;
  // -1 means no text; only tokens that carry text overwrite it with a pool index.
  value.text = -1;
  switch (token_.kind) {
    case TokenKind::kEnd: return 0;
    case TokenKind::PP_HASH: return PP_HASH;
    case TokenKind::PP_DEFINE:
    case TokenKind::PP_ELIF:
    case TokenKind::PP_ELSE:
    case TokenKind::PP_ENDIF:
    case TokenKind::PP_IF:
    case TokenKind::PP_INCLUDE:
      // The directive before this one has been acted on by now, so the
      // if-stack tells whether this directive's expression matters.
      directive_ = token_.kind;
      // An elif's expression matters only when the enclosing level is active and no branch of this
      // level has been taken yet (state 0).
      if (token_.kind == TokenKind::PP_ELIF)
        evaluation_active_ = depth_ > 0 && states_[depth_ - 1] == 1 && states_[depth_] == 0;
      else
        evaluation_active_ = Active();
      switch (token_.kind) {
        case TokenKind::PP_DEFINE: return PP_DEFINE;
        case TokenKind::PP_ELIF: return PP_ELIF;
        case TokenKind::PP_ELSE: return PP_ELSE;
        case TokenKind::PP_ENDIF: return PP_ENDIF;
        case TokenKind::PP_IF: return PP_IF;
        default: return PP_INCLUDE;
      }
    case TokenKind::PP_DEFINED_OP: return PP_DEFINED_OP;
    case TokenKind::PP_NON_PREPROCESSOR_LINE: value.text = Pool(token_.text); return PP_NON_PREPROCESSOR_LINE;
    case TokenKind::kString:
      value.kind = PPKind::kText;
      value.text = Pool(token_.text);
      value.quoted = true;
      value.string_literal = true;
      return PP_STRING_LITERAL;
    case TokenKind::ZTSL_INT_CONSTANT:
    case TokenKind::ZTSL_UINT_CONSTANT:
      value.kind = PPKind::kInteger;
      value.integer = int32_t(token_.int_value);
      return PP_INT_CONSTANT;
    case TokenKind::ZTSL_FLOAT_CONSTANT:
      value.kind = PPKind::kFloat;
      value.number = token_.float_value;
      return PP_FLOAT_CONSTANT;
    case TokenKind::ZTSL_IDENTIFIER: value.text = Pool(token_.text); return PP_IDENTIFIER;
    case TokenKind::ZTSL_GREATER_THAN_EQUAL_OP: return PP_GREATER_THAN_EQUAL_OP;
    case TokenKind::ZTSL_LESS_THAN_EQUAL_OP: return PP_LESS_THAN_EQUAL_OP;
    case TokenKind::ZTSL_EQUAL_OP: return PP_EQUAL_OP;
    case TokenKind::ZTSL_NOT_EQUAL_OP: return PP_NOT_EQUAL_OP;
    case TokenKind::ZTSL_LOGICAL_AND_OP: return PP_LOGICAL_AND_OP;
    case TokenKind::ZTSL_LOGICAL_OR_OP: return PP_LOGICAL_OR_OP;
    case TokenKind::ZTSL_ASTERISK: return PP_ASTERISK;
    case TokenKind::ZTSL_COMMA: return PP_COMMA;
    case TokenKind::ZTSL_DASH: return PP_DASH;
    case TokenKind::ZTSL_EXCLAMATION: return PP_EXCLAMATION;
    case TokenKind::ZTSL_PLUS: return PP_PLUS;
    case TokenKind::ZTSL_SLASH: return PP_SLASH;
    case TokenKind::ZTSL_LEFT_CHEVRON: return PP_LEFT_CHEVRON;
    case TokenKind::ZTSL_RIGHT_CHEVRON: return PP_RIGHT_CHEVRON;
    case TokenKind::ZTSL_LEFT_PARENTHESIS: return PP_LEFT_PARENTHESIS;
    case TokenKind::ZTSL_RIGHT_PARENTHESIS: return PP_RIGHT_PARENTHESIS;
    default: return PP_RESERVED;
  }
}

void ShaderPreprocessor::SyntaxError(const char *message) {
  log_->CompilerError(token_.file ? *token_.file : std::string(), token_.line, token_.column, message);
}

PPSemantic ShaderPreprocessor::FromValue(const PPValue &value, const PPSemantic &at) {
  PPSemantic result = at;
  result.kind = value.kind;
  result.integer = value.integer;
  result.number = value.number;
  result.quoted = value.quoted;
  result.string_literal = false;
  result.text = value.kind == PPKind::kText ? Pool(value.text) : -1;
  return result;
}

// Following a chain such as _TARGET → its unquoted text, itself a _TARGET_ name → that
// definition's integer. The walk gives up after 64 steps, so a cycle of names evaluates to kNone
// instead of looping.
PPSemantic ShaderPreprocessor::Constant(const PPSemantic &token) {
  // Names lead through unquoted texts to a number, a quoted text or nothing.
  std::string name = pool_[size_t(token.text)];
  PPValue value;
  for (int step = 0; step < 64; ++step) {
    const PreprocessorDefinition *definition = Find(name);
    // An undefined name ends the walk with kNone.
    if (!definition) break;
    // Any definition met on the way, not only the last one, marks the output as depending on the
    // target.
    if (definition->target_dependent) target_dependent_ = true;
    if (definition->value.kind == PPKind::kText && !definition->value.quoted) {
      name = definition->value.text;
      continue;
    }
    value = definition->value;
    break;
  }
  // Quoted text is allowed only as the path of an include; elsewhere it is reported and replaced
  // by kNone.
  if (value.kind == PPKind::kText && directive_ != TokenKind::PP_INCLUDE) {
    EvaluationError(token, "expression evaluating to a string literal is not allowed.");
    value = PPValue{};
  }
  return FromValue(value, token);
}

PPSemantic ShaderPreprocessor::Defined(const PPSemantic &name) {
  PPSemantic result = name;
  result.kind = PPKind::kInteger;
  // Looks the name up directly, without following chains. A define with no value still counts as
  // defined and gives 1.
  result.integer = Find(pool_[size_t(name.text)]) ? 1 : 0;
  result.text = -1;
  return result;
}

// The result takes its position from the operator. A text operand is an error; negating a kNone
// operand leaves kNone.
PPSemantic ShaderPreprocessor::Unary(char op, const PPSemantic &operand, const PPSemantic &at) {
  PPSemantic result = at;
  result.kind = PPKind::kNone;
  result.text = -1;
  if (operand.kind == PPKind::kText) {
    EvaluationError(at, "operands must be of numeric type.");
    return result;
  }
  if (op == '!') {
    result.kind = PPKind::kInteger;
    result.integer = Truth(operand) ? 0 : 1;
  } else if (operand.kind == PPKind::kInteger) {
    result.kind = PPKind::kInteger;
    // Negation is done in 64 bits and wrapped, so negating INT32_MIN gives INT32_MIN back.
    result.integer = Wrap(-int64_t(operand.integer));
  } else if (operand.kind == PPKind::kFloat) {
    result.kind = PPKind::kFloat;
    result.number = -operand.number;
  }
  return result;
}

PPSemantic ShaderPreprocessor::Binary(const char *op, const PPSemantic &left, const PPSemantic &right,
                                      const PPSemantic &at) {
  // The result takes its position from the left operand, and errors are reported at the operator.
  PPSemantic result = left;
  result.kind = PPKind::kNone;
  result.text = -1;
  result.quoted = false;
  if (left.kind == PPKind::kText || right.kind == PPKind::kText) {
    EvaluationError(at, "operands must be of numeric type.");
    return result;
  }
  // Integer arithmetic and comparison apply only when both sides are integers; any other mix,
  // including kNone, goes through AsFloat.
  const bool integers = left.kind == PPKind::kInteger && right.kind == PPKind::kInteger;
  const std::string_view o(op);
  if (o == "&&" || o == "||") {
    result.kind = PPKind::kInteger;
    result.integer = o == "&&" ? (Truth(left) && Truth(right)) : (Truth(left) || Truth(right));
    return result;
  }
  if (o == "<" || o == ">" || o == "<=" || o == ">=" || o == "==" || o == "!=") {
    bool value;
    if (integers) {
      const int32_t a = left.integer, b = right.integer;
      value = o == "<"    ? a < b
              : o == ">"  ? a > b
              : o == "<=" ? a <= b
              : o == ">=" ? a >= b
              : o == "==" ? a == b
                          : a != b;
    } else {
      const float a = AsFloat(left), b = AsFloat(right);
      value = o == "<"    ? a < b
              : o == ">"  ? a > b
              : o == "<=" ? a <= b
              : o == ">=" ? a >= b
              : o == "==" ? a == b
                          : a != b;
    }
    result.kind = PPKind::kInteger;
    result.integer = value ? 1 : 0;
    return result;
  }
  if (integers) {
    const int64_t a = left.integer, b = right.integer;
    if (o == "/" && b == 0) {
      // No defined result: an error instead of a crash.
      EvaluationError(at, "integer division by zero.");
      return result;
    }
    result.kind = PPKind::kInteger;
    // Computed in 64 bits and then wrapped. For example, 2147483647 + 1 gives -2147483648, and
    // INT32_MIN / -1 gives INT32_MIN. Any operator other than *, / and + is treated as
    // subtraction.
    result.integer = Wrap(o == "*" ? a * b : o == "/" ? a / b : o == "+" ? a + b : a - b);
    return result;
  }
  const float a = AsFloat(left), b = AsFloat(right);
  result.kind = PPKind::kFloat;
  result.number = o == "*" ? a * b : o == "/" ? a / b : o == "+" ? a + b : a - b;
  return result;
}

// The first argument opens a new slot in call_arguments_, and the slot's index is stored in the
// call's integer field. Arguments past the second are counted but not stored.
PPSemantic ShaderPreprocessor::CallArgument(const PPSemantic &call, const PPSemantic &argument) {
  PPSemantic result = call;
  if (result.argument_count == 0) {
    result.integer = int32_t(call_arguments_.size());
    call_arguments_.emplace_back();
  }
  if (result.argument_count < 2) call_arguments_[size_t(result.integer)].push_back(argument);
  ++result.argument_count;
  return result;
}

PPSemantic ShaderPreprocessor::Call(const PPSemantic &call) {
  PPSemantic result = call;
  result.kind = PPKind::kNone;
  result.text = -1;
  const std::string &name = pool_[size_t(call.text)];
  if (name != "_IS_ARRAY_NODE_DEFINED") {
    EvaluationError(call, Format("undeclared function-like macro '%s'.", name.c_str()));
    return result;
  }
  // Fewer than two arguments is an error. Extra arguments are not rejected; only the first two are
  // read.
  if (call.argument_count < 2) {
    EvaluationError(call, "invalid arguments.");
    return result;
  }
  const auto &arguments = call_arguments_[size_t(call.integer)];
  // Both arguments must be written as string literals, not names that evaluate to text.
  if (!arguments[0].string_literal || !arguments[1].string_literal) {
    EvaluationError(call, "invalid arguments.");
    return result;
  }
  bool known;
  const bool found =
      HasArrayNode(*description_, pool_[size_t(arguments[0].text)], pool_[size_t(arguments[1].text)], known);
  if (!known) {
    EvaluationError(call, "invalid array name.");
    return result;
  }
  result.kind = PPKind::kInteger;
  result.integer = found ? 1 : 0;
  return result;
}

void ShaderPreprocessor::Define(const PPSemantic &hash, const PPSemantic &name, const PPSemantic *value) {
  // Each directive writes a bare newline so the output keeps one line per source line, and later
  // line numbers stay correct.
  output_ += '\n';
  if (!Active()) return;
  const std::string &text = pool_[size_t(name.text)];
  // Checked only in active regions, so a define inside a false branch is neither validated nor
  // recorded.
  if (text[0] == '_') {
    ErrorAt(name, "identifiers must not start with an underscore.");
    return;
  }
  if (Find(text)) {
    ErrorAt(name, Format("redefinition of '%s'.", text.c_str()));
    return;
  }
  PPValue v;
  if (value) {
    v.kind = value->kind;
    v.integer = value->integer;
    v.number = value->number;
    // Text stored by a define is marked quoted, so later uses substitute it as a string literal
    // and Constant does not follow it as a name.
    if (value->kind == PPKind::kText) {
      v.text = pool_[size_t(value->text)];
      v.quoted = true;
    }
  }
  (void)hash;
  AddDefinition(text, v, false);
}

void ShaderPreprocessor::If(const PPSemantic &hash, const PPSemantic &value) {
  output_ += '\n';
  last_if_ = hash;
  // Nesting is limited by the fixed size of states_ (kMaxIfDepth + 1 levels, including level 0).
  if (depth_ >= kMaxIfDepth) {
    ErrorAt(hash, "too many nested if directives.");
    return;
  }
  // States are 0 for no branch taken yet, 1 for the active branch, and 2 for a branch already
  // taken. An if inside an inactive region starts at 0 and, since its parent is not 1, can never
  // become active.
  int state = Active() && Truth(value) ? 1 : 0;
  if (value.kind == PPKind::kText) {
    if (Active()) ErrorAt(hash, "expression must be of numeric type.");
    state = 0;
  }
  states_[++depth_] = state;
}

void ShaderPreprocessor::Elif(const PPSemantic &hash, const PPSemantic &value) {
  output_ += '\n';
  if (depth_ == 0) {
    ErrorAt(hash, "unexpected elif directive.");
    return;
  }
  // Inside an inactive parent, the level stays at 0 and every elif and else is ignored.
  if (states_[depth_ - 1] != 1) return;
  int &state = states_[depth_];
  // Once a branch has been taken, each later elif moves the level to 2, so at most one branch per
  // if is active.
  if (state == 1)
    state = 2;
  else if (state == 0 && Truth(value))
    state = 1;
}

void ShaderPreprocessor::Else(const PPSemantic &hash) {
  output_ += '\n';
  if (depth_ == 0) {
    ErrorAt(hash, "unexpected else directive.");
    return;
  }
  if (states_[depth_ - 1] != 1) return;
  int &state = states_[depth_];
  // else is active only if no earlier branch was taken.
  state = state == 0 ? 1 : 2;
}

void ShaderPreprocessor::Endif(const PPSemantic &hash) {
  output_ += '\n';
  if (depth_ == 0) {
    ErrorAt(hash, "unexpected endif directive.");
    return;
  }
  --depth_;
}

void ShaderPreprocessor::Include(const PPSemantic &hash, const PPSemantic &path) {
  output_ += '\n';
  if (!Active()) return;
  // The path must be quoted text: either a string literal or a name whose chain ends in quoted
  // text.
  if (path.kind != PPKind::kText || !path.quoted || path.text < 0) {
    ErrorAt(hash, "expression must evaluate to a string literal.");
    return;
  }
  if (tokenizer_.IncludeDepth() >= kMaxIncludeDepth) {
    ErrorAt(hash, Format("include files are nested too deeply (maximum is %i).", kMaxIncludeDepth));
    return;
  }
  if (include_count_ >= kMaxIncludes) {
    ErrorAt(hash, Format("too many include files (maximum is %i).", kMaxIncludes));
    return;
  }
  // Counted before the file is read, so failed reads also count toward kMaxIncludes.
  ++include_count_;
  const std::string current = hash.file ? *hash.file : std::string();
  // The path is relative to the folder of the file holding the directive, not to the first source.
  const std::string included = NormalizePath(FolderOf(current) + pool_[size_t(path.text)]);
  SourceReader &reader = reader_ ? *reader_ : DefaultSourceReader();
  std::string text;
  uint32_t time = 0;
  switch (reader.Read(included, text, time)) {
    case SourceReader::Result::kNotFound: ErrorAt(hash, "include file was not found."); return;
    case SourceReader::Result::kReadFailed: ErrorAt(hash, "include file could not be read."); return;
    case SourceReader::Result::kOk: break;
  }
  // The result records the latest modification time of the description, the source and every
  // included file.
  if (time > newest_file_time_) newest_file_time_ = time;
  std::string spliced = Format("\n@f \"%s\" 1\n", included.c_str());
  spliced += StripComments(text);
  spliced += Format("\n@f \"%s\" %i", current.c_str(), hash.line + 1);
  tokenizer_.SpliceAtLineEnd(spliced);
}

void ShaderPreprocessor::Line(const PPSemantic &line) {
  const std::string &text = pool_[size_t(line.text)];
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  // Marker lines are kept even in inactive regions so file and line tracking survives. Other
  // inactive lines are reduced to their newline, which keeps the line count.
  if (Active() || text.compare(start, 2, "@f") == 0) {
    output_ += text;
  } else if (!text.empty() && text.back() == '\n') {
    output_ += '\n';
  }
}

}  // namespace ShaderTool

// The ZTSL preprocessor: comments, includes, conditional directives and
// definitions, then whole-word substitution of every definition's value.
// One object serves many runs; built-in definitions are made once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shadertool/preprocessor_tokenizer.h"
#include "shadertool/shader_description.h"

namespace ShaderTool {

class SourceReader;
class TranslationLog;

enum class PPKind : int { kNone = 0, kInteger, kFloat, kText };

// A value on the directive parser's stack; plain data, texts live in the
// preprocessor's pool.
struct PPSemantic {
  int line, column;
  const std::string *file;
  PPKind kind;
  int32_t integer;
  float number;
  int text;             // pool index, -1 for none
  bool quoted;          // text from a string literal
  bool string_literal;  // the token itself was a string literal
  int argument_count;   // function calls
};

struct PPValue {
  PPKind kind = PPKind::kNone;
  int32_t integer = 0;
  float number = 0;
  std::string text;
  bool quoted = false;
};

struct PreprocessorDefinition {
  std::string name;
  PPValue value;
  bool target_dependent = false;
};

class ShaderPreprocessor {
 public:
  static constexpr int kMaxIfDepth = 7;
  // Included files may include others this deep; a file that includes
  // itself stops here with an error instead of growing without end.
  static constexpr int kMaxIncludeDepth = 32;
  // And a file that includes itself twice would double the text at every
  // level: the includes of one run are counted too.
  static constexpr int kMaxIncludes = 256;

  ShaderPreprocessor();

  void SetSourceReader(SourceReader *reader) { reader_ = reader; }
  // Extra definitions are "NAME=VALUE". In list-only mode the definitions are
  // written to the log instead of processing the source.
  bool Preprocess(const ShaderDescription &description, uint32_t target, const ShaderSource &source,
                  const std::vector<std::string> &extra_definitions, bool list_only, TranslationLog &log);

  const std::string &Output() const { return output_; }
  uint32_t NewestFileTime() const { return newest_file_time_; }
  bool TargetDependent() const { return target_dependent_; }
  const std::vector<PreprocessorDefinition> &Definitions() const { return definitions_; }

  // Called by the directive grammar.
  int Lex(PPSemantic &value);
  void SyntaxError(const char *message);
  PPSemantic Constant(const PPSemantic &token);
  PPSemantic Defined(const PPSemantic &name);
  PPSemantic Unary(char op, const PPSemantic &operand, const PPSemantic &at);
  PPSemantic Binary(const char *op, const PPSemantic &left, const PPSemantic &right, const PPSemantic &at);
  PPSemantic CallArgument(const PPSemantic &call, const PPSemantic &argument);
  PPSemantic Call(const PPSemantic &call);
  void Define(const PPSemantic &hash, const PPSemantic &name, const PPSemantic *value);
  void If(const PPSemantic &hash, const PPSemantic &value);
  void Elif(const PPSemantic &hash, const PPSemantic &value);
  void Else(const PPSemantic &hash);
  void Endif(const PPSemantic &hash);
  void Include(const PPSemantic &hash, const PPSemantic &path);
  void Line(const PPSemantic &line);

 private:
  bool Active() const { return states_[depth_] == 1; }
  void ErrorAt(const PPSemantic &at, const std::string &message);
  void EvaluationError(const PPSemantic &at, const std::string &message);
  const PreprocessorDefinition *Find(const std::string &name) const;
  void AddDefinition(const std::string &name, PPValue value, bool target_dependent);
  bool AddExtraDefinition(const std::string &pair, TranslationLog &log);
  PPSemantic FromValue(const PPValue &value, const PPSemantic &at);
  int Pool(std::string text);
  void Substitute();
  void ListDefinitions(TranslationLog &log) const;

  std::vector<PreprocessorDefinition> definitions_;
  size_t builtin_count_ = 0;
  int depth_ = 0;
  int states_[kMaxIfDepth + 1] = {1};
  PPSemantic last_if_{};
  std::string output_;
  PreprocessorTokenizer tokenizer_;
  TranslationLog *log_ = nullptr;
  const ShaderDescription *description_ = nullptr;
  SourceReader *reader_ = nullptr;
  uint32_t newest_file_time_ = 0;
  bool target_dependent_ = false;
  // Whether the directive being read can still change the output, so that
  // its expression errors are worth reporting.
  bool evaluation_active_ = true;
  TokenKind directive_ = TokenKind::kEnd;  // keyword of the directive being read
  std::vector<std::string> pool_;
  std::vector<std::vector<PPSemantic>> call_arguments_;
  int errors_before_ = 0;
  int include_count_ = 0;
  Token token_;
};

}  // namespace ShaderTool

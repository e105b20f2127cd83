// The preprocessor's tokens: a line that is not a directive is one token;
// a directive line is split into names, numbers, strings and operators.
#pragma once
#include <vector>

#include "shadertool/tokenizer.h"

namespace ShaderTool {

class PreprocessorTokenizer : public Tokenizer {
 public:
  explicit PreprocessorTokenizer(TranslationLog *log) : Tokenizer(log) {}

  void Start(const std::string &file_name, std::string_view text, int first_line, bool strip_comments) override;
  void Reset() override;
  void Next(Token &token) override;
  const KeywordTable &Keywords() const override;

  // Inserts `text` at the end of the current line: an included file,
  // framed by its line markers. Returns the nesting depth of included files
  // at the current position before the insertion.
  int IncludeDepth();
  void SpliceAtLineEnd(const std::string &text);

 private:
  bool at_line_start_ = true;
  // End offsets of the included texts that enclose the read position.
  std::vector<size_t> include_ends_;
};

}  // namespace ShaderTool

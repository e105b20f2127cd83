// The translation log: what one run of the shader tool tells the shader
// author. Compiler messages name file, line and column; description errors
// are plain.
#pragma once
#include <string>

namespace ShaderTool {

class TranslationLog {
 public:
  void Write(const std::string &text) { text_ += text; }
  void Writef(const char *format, ...) __attribute__((format(printf, 2, 3)));
  // "%s(%i:%i) error: %s\n"
  void CompilerError(const std::string &file, int line, int column, const std::string &message);
  // "Error: %s\n"
  void Error(const std::string &message);
  bool HasError() const { return has_error_; }
  int ErrorCount() const { return error_count_; }
  const std::string &Text() const { return text_; }
  void Clear() {
    text_.clear();
    has_error_ = false;
    error_count_ = 0;
  }

 private:
  std::string text_;
  bool has_error_ = false;
  int error_count_ = 0;
};

// printf into a std::string, for messages with "%s" and "%i" parts.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ShaderTool

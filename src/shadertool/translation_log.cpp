/*
 * Implements the log's formatted writes and error lines, and the printf-style Format helper.
 * Format and Writef both go through FormatV. Error and CompilerError also set has_error_ and raise
 * error_count_.
 */
#include "shadertool/translation_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace ShaderTool {

namespace {

std::string FormatV(const char *format, va_list args) {
  char buffer[512];
  va_list copy;
  // The first vsnprintf uses up its va_list, so it works on a copy and keeps args unused for the
  // second pass.
  va_copy(copy, args);
  const int length = vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  // A negative length means formatting failed, which gives an empty string.
  if (length < 0) return std::string();
  // Text that fits in 512 bytes with its NUL is returned directly; a length of 600 gets a 601-byte
  // heap buffer instead.
  if (size_t(length) < sizeof buffer) return std::string(buffer, size_t(length));
  std::vector<char> big(size_t(length) + 1);
  vsnprintf(big.data(), big.size(), format, args);
  return std::string(big.data(), size_t(length));
}

}  // namespace

std::string Format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return text;
}

void TranslationLog::Writef(const char *format, ...) {
  va_list args;
  va_start(args, format);
  text_ += FormatV(format, args);
  va_end(args);
}

void TranslationLog::CompilerError(const std::string &file, int line, int column, const std::string &message) {
  text_ += file;
  text_ += Format("(%i:%i) error: ", line, column);
  text_ += message;
  text_ += '\n';
  has_error_ = true;
  ++error_count_;
}

void TranslationLog::Error(const std::string &message) {
  text_ += "Error: ";
  text_ += message;
  text_ += '\n';
  has_error_ = true;
  ++error_count_;
}

}  // namespace ShaderTool

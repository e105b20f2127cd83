// The whole front end for one source and one target: preprocess, parse,
// check. What the checker tool, the fuzz targets and later the translation
// driver run.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shadertool/parser.h"
#include "shadertool/preprocessor.h"
#include "shadertool/shader_description.h"

namespace ShaderTool {

class SourceReader;
class TranslationLog;

struct FrontEndOptions {
  std::vector<std::string> extra_definitions;  // "NAME=VALUE"
  bool list_definitions = false;               // write the definitions instead of checking
  SourceReader *reader = nullptr;              // null: plain files
};

class ShaderFrontEnd {
 public:
  // Runs one source for one target; the program stays available until the
  // next run.
  bool Check(const ShaderDescription &description, const ShaderSource &source, uint32_t target,
             const FrontEndOptions &options, TranslationLog &log);
  const ShaderProgram &Program() const { return program_; }
  const ShaderPreprocessor &Preprocessor() const { return preprocessor_; }

 private:
  ShaderPreprocessor preprocessor_;
  ShaderProgram program_;
};

}  // namespace ShaderTool

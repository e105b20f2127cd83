// Reading a Shader XML into a ShaderDescription: every array with its
// checks, then the checks across arrays. Messages go to the translation log
// as "Error: %s".
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "shadertool/shader_description.h"

namespace ShaderTool {

class SourceReader;
class TranslationLog;

struct ShaderXmlOptions {
  bool read_code = true;           // sources with their code; else only type and target
  SourceReader *reader = nullptr;  // the Shader XML, definition files and source files; null: plain files
  // Finds the bitmap a pixel texture names as its source; without one,
  // sources are not looked up.
  std::function<void *(const char *name)> find_bitmap;
};

// From a file. The folder of `path` is the base of relative file names.
bool ReadShaderXml(const std::string &path, const ShaderXmlOptions &options, ShaderDescription &description,
                   TranslationLog &log);
// From a text: relative files are not available.
bool ReadShaderXmlFromMemory(const std::string &text, const ShaderXmlOptions &options, ShaderDescription &description,
                             TranslationLog &log);

// The 1-based line of each inline source's CDATA in the raw file text, in
// node order; 1 for nodes without CDATA.
std::vector<int> FindSourceCdataLines(const std::string &text);

}  // namespace ShaderTool

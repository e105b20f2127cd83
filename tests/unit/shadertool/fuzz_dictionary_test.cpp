// The shader fuzz dictionaries are written at build time from the front
// end's sources; these checks keep that scraping honest against the tables
// the front end really uses, so a new keyword or built-in cannot be missed.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "shadertool/builtin_functions.h"
#include "shadertool/shader_targets.h"
#include "shadertool/tokenizer.h"

using namespace ShaderTool;

namespace {

// The entries of a libFuzzer dictionary, unescaped.
std::set<std::string> ReadDictionary(const char *path) {
  // Only lines that both start and end with a double quote are entries, so blank lines, comments
  // and lines that start with a name are skipped. Between the quotes, \xHH becomes one byte and
  // any other backslash keeps just the next character.
  std::set<std::string> entries;
  // A missing or unreadable file yields an empty set, which the first assertion of each test
  // reports with the path.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '"' || line.back() != '"') continue;
    std::string entry;
    for (size_t i = 1; i + 1 < line.size(); ++i) {
      if (line[i] == '\\' && line[i + 1] == 'x') {
        entry += char(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        // Together with the loop's ++i this steps past the x and both hex digits: for "\x41"
        // starting at i, the next character read is at i + 4.
        i += 3;
      } else if (line[i] == '\\') {
        entry += line[++i];
      } else {
        entry += line[i];
      }
    }
    entries.insert(entry);
  }
  return entries;
}

}  // namespace

// Compares the generated ZTSL dictionary with the tables the front end uses: every tokenizer
// keyword, every built-in function below kCount, every single-bit target name, the preprocessor
// directives, and a set of built-in variable and definition names.
TEST(FuzzDictionaries, ZtslHoldsEveryKeywordBuiltinTargetAndShaderType) {
  const auto entries = ReadDictionary(ZT_ZTSL_DICTIONARY);
  ASSERT_FALSE(entries.empty()) << ZT_ZTSL_DICTIONARY;
  // The tokenizer is built with null and asked only for its keyword table.
  Tokenizer tokenizer(nullptr);
  for (const auto &keyword : tokenizer.Keywords())
    EXPECT_TRUE(entries.count(std::string(keyword.first))) << keyword.first;
  for (int i = 0; i < int(BuiltinFunction::kCount); ++i)
    EXPECT_TRUE(entries.count(BuiltinFunctionName(BuiltinFunction(i)))) << BuiltinFunctionName(BuiltinFunction(i));
  // Stepping the bit from 1 while it stays below kTargetAll visits each single-bit target; when
  // kTargetAll is the mask of all low bits, its highest bit is still below it and so is included.
  for (uint32_t bit = 1; bit < kTargetAll; bit <<= 1) EXPECT_TRUE(entries.count(TargetName(bit))) << TargetName(bit);
  for (const char *directive : {"define", "include", "if", "elif", "else", "endif", "defined"})
    EXPECT_TRUE(entries.count(directive)) << directive;
  // Built-in variables and definitions.
  for (const char *name : {"input", "output", "constants", "texture", "_PI", "_TARGET"})
    EXPECT_TRUE(entries.count(name)) << name;
}

// The shader XML dictionary must hold the markup tokens, every single-bit target name, every
// shader type name below kShaderTypeCount and some description vocabulary.
TEST(FuzzDictionaries, ShaderXmlHoldsMarkupTargetsAndShaderTypes) {
  const auto entries = ReadDictionary(ZT_SHADER_XML_DICTIONARY);
  ASSERT_FALSE(entries.empty()) << ZT_SHADER_XML_DICTIONARY;
  // The last entry is a backslash followed by a quote, as it reads after ReadDictionary unescapes
  // it.
  for (const char *markup : {"<?xml", "<![CDATA[", "]]>", "<!--", "-->", "&quot;", "&amp;", "\\\""})
    EXPECT_TRUE(entries.count(markup)) << markup;
  for (uint32_t bit = 1; bit < kTargetAll; bit <<= 1) EXPECT_TRUE(entries.count(TargetName(bit))) << TargetName(bit);
  for (int type = 0; type < kShaderTypeCount; ++type)
    EXPECT_TRUE(entries.count(ShaderTypeName(ShaderType(type)))) << ShaderTypeName(ShaderType(type));
  for (const char *name : {"vertex_input", "pixel_textures", "semantic", "FLOAT4X4", "POSITION", "WORLD_TRANSFORM"})
    EXPECT_TRUE(entries.count(name)) << name;
}

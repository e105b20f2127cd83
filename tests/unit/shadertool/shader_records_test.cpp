/*
 * Exercises the shader slot table, the lookup of translated and binary code by target and level,
 * and the loading of precompiled code files. The slot table hands out up to kSlotCount records. A
 * null name takes the reserved "!NONE" record in slot 0, `loaded` tells whether the name already
 * had a record, and freed slots are handed out again. Text entries open with a "TARGET,LEVEL,"
 * header line, and the code after its newline is returned. Precompiled files are found under a
 * prefix built from the XML path, target and level, and are refused when older than the
 * description's modification time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shader_test_support.h"
#include "shadertool/shader_records.h"
#include "test_support.h"

using namespace ShaderTool;

namespace {

class ShaderRecords : public ZTTest::EngineFixture {
 protected:
  // Substring search over every line of the fixture's log history.
  bool Logged(const std::string &text) {
    for (const auto &line : HistoryTexts())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ShaderRecords, SlotsAreFoundByNameAndRunOutAfter256) {
  auto table = std::make_unique<ShaderSlotTable>();
  bool loaded = true;
  // A fresh table gives the null name slot 0 and reports it as not yet loaded.
  ShaderRecord *none = table->FindOrAllocate(nullptr, loaded);
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(none->name, "!NONE");
  EXPECT_EQ(none->state, ShaderRecord::kStateInUse);
  // Slots 1 to kSlotCount - 1 are handed out in order. Once they are all used, the next new name
  // gets nullptr and a logged failure.
  for (int i = 1; i < ShaderSlotTable::kSlotCount; ++i) {
    ShaderRecord *record = table->FindOrAllocate(("shaders/s" + std::to_string(i) + ".xml").c_str(), loaded);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->slot, i);
  }
  EXPECT_TRUE(Logged("Caching shader 'shaders/s255.xml'..."));
  EXPECT_EQ(table->FindOrAllocate("shaders/one-too-many.xml", loaded), nullptr);
  EXPECT_TRUE(Logged("Failed to load shader 'shaders/one-too-many.xml': Zenta is out of free shaders."));

  // A name already in the table sets loaded and returns its existing record.
  ShaderRecord *again = table->FindOrAllocate("shaders/s7.xml", loaded);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(again->slot, 7);
  // A freed slot is reused, and names after it are still found.
  table->Free(table->FindOrAllocate("shaders/s3.xml", loaded));
  EXPECT_EQ(table->FindOrAllocate("shaders/s200.xml", loaded)->slot, 200);
  EXPECT_TRUE(loaded);
  ShaderRecord *reused = table->FindOrAllocate("shaders/new.xml", loaded);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(reused->slot, 3);
}

TEST(TranslatedCode, EntriesAreFoundByExactTargetAndLevel) {
  const std::vector<const char *> vertex = {"ESSL20,NONE,\nvertex es", "GLSL,NONE,\nvertex both glsl",
                                            "GLSL21,NONE,\nvertex glsl21", "HLSL11,HLSL11_DEFAULT,\nvertex hlsl",
                                            "broken entry"};
  const std::vector<const char *> pixel = {"GLSL21,NONE,\npixel glsl21", "ESSL20,NONE,\npixel es"};
  // GLSL21 gets its own entry even though the "GLSL" entry comes first. The entry with no header
  // line never matches.
  EXPECT_STREQ(FindTranslatedCode(vertex, kTargetGLSL21, 0), "vertex glsl21");
  EXPECT_STREQ(FindTranslatedCode(vertex, 12, 0), "vertex both glsl");
  EXPECT_STREQ(FindTranslatedCode(vertex, kTargetHLSL11, 1), "vertex hlsl");
  // The HLSL entry is only at level 1, and no entry names GLSL31.
  EXPECT_EQ(FindTranslatedCode(vertex, kTargetHLSL11, 0), nullptr);
  EXPECT_EQ(FindTranslatedCode(vertex, kTargetGLSL31, 0), nullptr);
  ShaderCodeSet set;
  // A set needs both stages; the HLSL case below lacks pixel code, so it fails and leaves the set
  // with no code.
  ASSERT_TRUE(FindTranslatedCodeSet(vertex, pixel, kTargetESSL20, 0, set));
  // "pixel es" is 8 characters, and the stored code keeps its NUL.
  EXPECT_STREQ(reinterpret_cast<const char *>(set.code[kPixelShader].data()), "pixel es");
  EXPECT_EQ(set.code[kPixelShader].size(), 9u);                               // the NUL counts
  EXPECT_FALSE(FindTranslatedCodeSet(vertex, pixel, kTargetHLSL11, 1, set));  // no pixel code
  EXPECT_FALSE(set.HasCode());
  const uint8_t blob[] = {1, 2, 3};
  const std::vector<BinaryCodeEntry> binaries = {{kTargetHLSL11, 1, 3, blob}};
  // Binary entries match only on the same target and level.
  EXPECT_EQ(FindBinaryCode(binaries, kTargetHLSL11, 1)->length, 3u);
  EXPECT_EQ(FindBinaryCode(binaries, kTargetHLSL11, 2), nullptr);
}

TEST_F(ShaderRecords, PrecompiledCodeFilesAreFoundSkippedOrStale) {
  // GLSL31 uses the file's base name under shaders/GLSL31/. HLSL11 and SPIR-V go under bin/ with
  // subdirectories kept and a level suffix added. Only an .xml ending is dropped; dots in
  // directories are kept.
  EXPECT_EQ(PrecompiledCodePrefix("shaders/sprite.xml", kTargetGLSL31, 0), "shaders/GLSL31/sprite.");
  EXPECT_EQ(PrecompiledCodePrefix("shaders/ui/v1.2/text.xml", kTargetHLSL11, 1),
            "shaders/HLSL11/bin/ui/v1.2/text_DEFAULT.");
  EXPECT_EQ(PrecompiledCodePrefix("shaders/a.b/plain", kTargetSPIRV, 256), "shaders/SPIRV/bin/a.b/plain_METAL_IOS.");

  ShaderDescription d = ZTShaderTest::SpriteDescription();
  d.modification_time = 100;
  d.sources = {ZTShaderTest::Source(kVertexShader, ""), ZTShaderTest::Source(kPixelShader, "")};
  ZTShaderTest::MemoryReader files;
  // At time 150 the file is newer than the XML time of 100, so it is accepted.
  files.files["shaders/GLSL31/sprite.vertex"] = "void main() {}";
  files.times["shaders/GLSL31/sprite.vertex"] = 150;
  ShaderCodeSet set;
  // The pixel file is missing and skipped.
  EXPECT_EQ(LoadPrecompiledShaderCode("shaders/sprite.xml", d, kTargetGLSL31, 0, set, &files),
            PrecompiledResult::kFound);
  // 14 characters of code plus the NUL.
  EXPECT_EQ(set.code[kVertexShader].size(), 15u);
  EXPECT_TRUE(set.code[kPixelShader].empty());
  // A path outside shaders/, or a target with no files, gives kNone.
  EXPECT_EQ(LoadPrecompiledShaderCode("sprite.xml", d, kTargetGLSL31, 0, set, &files), PrecompiledResult::kNone);
  EXPECT_EQ(LoadPrecompiledShaderCode("shaders/sprite.xml", d, kTargetGLSL21, 0, set, &files),
            PrecompiledResult::kNone);

  files.files["shaders/HLSL11/bin/sprite_DEFAULT.vertex"] = std::string("\x01\x00\x02", 3);
  // A time equal to the description's modification time still counts as current.
  files.times["shaders/HLSL11/bin/sprite_DEFAULT.vertex"] = 100;
  EXPECT_EQ(LoadPrecompiledShaderCode("shaders/sprite.xml", d, kTargetHLSL11, 1, set, &files),
            PrecompiledResult::kFound);
  EXPECT_EQ(set.code[kVertexShader].size(), 3u);  // blobs get no NUL

  // The vertex file is now older than the description, so nothing is found and the set ends up
  // empty.
  d.modification_time = 200;  // the Shader XML changed after the code was made
  EXPECT_EQ(LoadPrecompiledShaderCode("shaders/sprite.xml", d, kTargetGLSL31, 0, set, &files),
            PrecompiledResult::kNone);
  EXPECT_FALSE(set.HasCode());

  // A file that exists but cannot be read gives kError and a logged message, not kNone.
  files.unreadable = "shaders/GLSL31/sprite.pixel";
  d.modification_time = 100;
  EXPECT_EQ(LoadPrecompiledShaderCode("shaders/sprite.xml", d, kTargetGLSL31, 0, set, &files),
            PrecompiledResult::kError);
  EXPECT_TRUE(Logged("Failed to load shader: Failed to read shader code file 'shaders/GLSL31/sprite.pixel'."));
}

}  // namespace

/*
 * Tests the compressed buffer format, program record version checks and merging, folder names, and
 * record validation. A compressed buffer is a 12-byte header (four-byte magic, original length,
 * compressed length) followed by the stream. DecompressBuffer answers null for any buffer whose
 * magic, lengths or checksum do not match. Buffers from CompressBuffer and DecompressBuffer are
 * released with FreeBuffer, which the tests also call on a null result. Tests that expect popups
 * use the engine fixture; the others use plain TEST.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "main/buffers.h"
#include "main/program_library.h"
#include "test_support.h"

namespace {

TEST(CompressedBuffer, RoundTripAndHeader) {
  std::string text;
  // 5000 short, repeating entries compress well, so the packed size must come out smaller than the
  // text.
  for (int i = 0; i < 5000; ++i) text += "level " + std::to_string(i % 17) + ";";
  zt_buffer_t *packed = ZTCore::CompressBuffer(text.data(), uint32_t(text.size()));
  ASSERT_NE(packed, nullptr);
  const auto *bytes = static_cast<const unsigned char *>(packed->data);
  EXPECT_EQ(memcmp(bytes, "Tlwc", 4), 0);
  uint32_t stored_length, stored_compressed;
  memcpy(&stored_length, bytes + 4, 4);
  memcpy(&stored_compressed, bytes + 8, 4);
  EXPECT_EQ(stored_length, text.size());
  // The whole buffer is the stored compressed length plus the 12-byte header.
  EXPECT_EQ(packed->size, stored_compressed + 12);
  EXPECT_LT(packed->size, text.size());
  EXPECT_TRUE(ZTCore::IsCompressedBuffer(packed->data, packed->size));

  zt_buffer_t *unpacked = ZTCore::DecompressBuffer(packed->data, packed->size);
  ASSERT_NE(unpacked, nullptr);
  EXPECT_EQ(std::string(static_cast<char *>(unpacked->data), unpacked->size), text);
  ZTCore::FreeBuffer(unpacked);
  ZTCore::FreeBuffer(packed);
}

TEST(CompressedBuffer, IncompressibleDataStillFits) {
  // 4 MiB of pseudo-random bytes (the top byte of each linear congruential state) barely compress.
  // The round trip checks that they still pack and decode exactly.
  std::vector<unsigned char> noise(4 << 20);
  uint32_t x = 12345;
  for (auto &b : noise) b = (unsigned char)((x = x * 1103515245u + 12345u) >> 24);
  zt_buffer_t *packed = ZTCore::CompressBuffer(noise.data(), uint32_t(noise.size()));
  ASSERT_NE(packed, nullptr);
  zt_buffer_t *unpacked = ZTCore::DecompressBuffer(packed->data, packed->size);
  ASSERT_NE(unpacked, nullptr);
  EXPECT_EQ(memcmp(unpacked->data, noise.data(), noise.size()), 0);
  ZTCore::FreeBuffer(unpacked);
  ZTCore::FreeBuffer(packed);
}

class CompressedBufferErrors : public ZTTest::EngineFixture {};

TEST_F(CompressedBufferErrors, BadInputGivesNull) {
  EXPECT_EQ(ZTCore::CompressBuffer(nullptr, 10), nullptr);
  // A null source or a zero length answers null.
  EXPECT_EQ(ZTCore::CompressBuffer("x", 0), nullptr);
  // A header alone is never a compressed buffer, even with the magic.
  unsigned char header[12] = {'T', 'l', 'w', 'c', 0, 0, 0, 0, 0, 0, 0, 0};
  // A bare header with zero lengths is rejected both by the check and by decompression.
  EXPECT_FALSE(ZTCore::IsCompressedBuffer(header, 12));
  EXPECT_EQ(ZTCore::DecompressBuffer(header, 12), nullptr);

  const std::string text(1000, 'a');
  zt_buffer_t *packed = ZTCore::CompressBuffer(text.data(), uint32_t(text.size()));
  ASSERT_NE(packed, nullptr);
  std::vector<unsigned char> bytes(static_cast<unsigned char *>(packed->data),
                                   static_cast<unsigned char *>(packed->data) + packed->size);
  ZTCore::FreeBuffer(packed);
  struct Damage {
    const char *what;
    void (*apply)(std::vector<unsigned char> &);
  } damages[] = {
      {"flipped byte in the stream", [](auto &b) { b[14] ^= 0x55; }},
      {"wrong stored length", [](auto &b) { b[4] = (unsigned char)(b[4] + 1); }},
      {"checksum damaged", [](auto &b) { b.back() ^= 1; }},
      {"wrong magic", [](auto &b) { b[0] = 'X'; }},
  };
  // Each damage is applied to a fresh copy of a valid buffer. Byte 14 lies inside the stream past
  // the 12-byte header, byte 4 starts the stored original length, and the last byte belongs to the
  // checksum.
  for (const Damage &d : damages) {
    auto copy = bytes;
    d.apply(copy);
    zt_buffer_t *out = ZTCore::DecompressBuffer(copy.data(), uint32_t(copy.size()));
    EXPECT_EQ(out, nullptr) << d.what;
    ZTCore::FreeBuffer(out);
  }
  // Cut short: the length no longer matches the header, so it is refused too.
  EXPECT_EQ(ZTCore::DecompressBuffer(bytes.data(), uint32_t(bytes.size() - 3)), nullptr);
}

TEST(ProgramRecord, VersionCompatibility) {
  struct Case {
    uint32_t major, minor, patch;
    bool compatible;
  } cases[] = {{15, 66, 6, true},  {15, 66, 9, true},  {15, 66, 0, true},
               {15, 67, 0, false}, {16, 66, 6, false}, {15, 65, 4095, false}};
  for (const Case &c : cases)
    EXPECT_EQ(ZTCore::IsCompatibleVersion(ZT_MAKE_VERSION(c.major, c.minor, c.patch)), c.compatible)
        << c.major << "." << c.minor << "." << c.patch;
  // The first 92 characters give the version found before the version expected, followed by the
  // start of the next sentence.
  EXPECT_EQ(ZTCore::IncompatibleVersionMessage(ZT_MAKE_VERSION(16, 66, 6)).substr(0, 92),
            "Program library uses incompatible ZENTA interface (16.66.6 instead of 15.66.6). This program");
}

void KeepInit() {}

TEST(ProgramRecord, MergeKeepsVersionAndCallbacks) {
  zt_program_t configured{}, program{};
  strcpy(configured.title, "From prog.xml");
  configured.version = ZT_MAKE_VERSION(1, 1, 1);
  configured.width = 1280;
  configured.height = 720;
  configured.developer_mode = 0;
  program.version = ZT_MAKE_VERSION(15, 66, 9);
  strcpy(program.title, "From the library");
  program.width = 640;
  program.height = 480;
  program.developer_mode = 1;
  program.Shutdown = KeepInit;
  // The configured title and size replace the program's. The program keeps its own version and
  // Shutdown callback, and its developer_mode of 1 survives a configured 0.
  ZTCore::MergeProgramRecord(configured, program);
  EXPECT_STREQ(program.title, "From prog.xml");
  EXPECT_EQ(program.version, ZT_MAKE_VERSION(15, 66, 9));
  EXPECT_EQ(program.Shutdown, &KeepInit);
  EXPECT_EQ(program.developer_mode, 1);
  EXPECT_EQ(program.width, 1280);

  configured.width = 0;
  program.width = 640;
  program.height = 480;
  // A configured width of 0 leaves both the program's width and height untouched.
  ZTCore::MergeProgramRecord(configured, program);
  EXPECT_EQ(program.width, 640);
  EXPECT_EQ(program.height, 480);
}

TEST(ProgramRecord, FolderNames) {
  // The space and the exclamation mark become underscores while the hyphen is kept. An empty title
  // gives unknown and an empty developer name gives Tallow.
  EXPECT_EQ(ZTCore::ProgramFolderName("My Game!"), "My_Game_");
  EXPECT_EQ(ZTCore::ProgramFolderName("Space-Trip 2"), "Space-Trip_2");
  EXPECT_EQ(ZTCore::ProgramFolderName(""), "unknown");
  EXPECT_EQ(ZTCore::DeveloperFolderName(""), "Tallow");
  EXPECT_EQ(ZTCore::DeveloperFolderName("Studio"), "Studio");
}

class ProgramValidation : public ZTTest::EngineFixture {};

TEST_F(ProgramValidation, EmptyFieldsArePointedOut) {
  zt_program_t record{};
  strcpy(record.id, "x");
  strcpy(record.title, "T");
  strcpy(record.user_dir_name, "T");
  strcpy(record.version_text, "1.0.0");
  // Every checked field except developer_name is filled, so exactly one warning popup names it.
  ZTCore::ValidateProgramRecord(record);
  ASSERT_EQ(ZTTest::ScriptedBoxes::shown.size(), 1u);
  EXPECT_EQ(ZTTest::ScriptedBoxes::shown[0].text,
            "Program doesn't have 'zt_program_t::developer_name' set, set 'prog->developer_name'");
  EXPECT_EQ(ZTTest::ScriptedBoxes::shown[0].caption, "ZENTA - Warning");
}

}  // namespace

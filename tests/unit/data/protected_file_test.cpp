#include "data/protected_file.h"

#include <gtest/gtest.h>

#include <string>

#include "data/xml_reader.h"
#include "data_test_support.h"

namespace {

using ZTData::ProtectText;
using ZTData::UnprotectFile;

class ProtectedFileTest : public ZTDataTest::DataFixture {};

TEST(ProtectedFile, ExactBytes) {
  // stored[i] = plain[i] - key[i % 13] - i; checksum = sum of i * (signed) stored[i].
  std::string file;
  ASSERT_TRUE(ProtectText("<?", 2, file));
  const std::string expected(
      "MAPLE_GROVE_9\0"
      "\x02\x00\x00\x00"
      "\xFD\xFF\xFF\xFF"
      "\xEF\xFD",
      24);
  EXPECT_EQ(file, expected);

  // Byte 13 uses the key's first character again, and i wraps at 256.
  std::string plain(300, 'a');
  ASSERT_TRUE(ProtectText(plain.data(), plain.size(), file));
  ASSERT_EQ(file.size(), 22u + 300u);
  EXPECT_EQ(uint8_t(file[22 + 13]), uint8_t('a' - 'M' - 13));
  EXPECT_EQ(uint8_t(file[22 + 270]), uint8_t('a' - "MAPLE_GROVE_9"[270 % 13] - 270));
  std::string back;
  ASSERT_TRUE(UnprotectFile(file.data(), file.size(), back));
  EXPECT_EQ(back, plain);
}

TEST(ProtectedFile, DamageIsRefused) {
  std::string file;
  const std::string plain = "<?xml version=\"1.0\"?>\n<root></root>\n";
  ASSERT_TRUE(ProtectText(plain.data(), plain.size(), file));
  std::string out = "untouched";
  // Payload byte 0 has weight 0 in the checksum; it is always the document's
  // '<', which the reader's header check guards instead.
  for (size_t i = 23; i < file.size(); ++i) {
    std::string changed = file;
    changed[i] = char(changed[i] + 1);
    EXPECT_FALSE(UnprotectFile(changed.data(), changed.size(), out)) << i;
  }
  EXPECT_FALSE(UnprotectFile(file.data(), file.size() - 1, out));
  EXPECT_FALSE(UnprotectFile((file + "x").data(), file.size() + 1, out));
  std::string negative = file;
  negative[17] = '\x80';
  EXPECT_FALSE(UnprotectFile(negative.data(), negative.size(), out));
  EXPECT_EQ(out, "untouched");
}

TEST_F(ProtectedFileTest, TheReaderUnscramblesFilesButNotMemory) {
  const std::string plain = "<?xml version=\"1.0\"?>\n<a v=\"1\"/>";
  std::string file;
  ASSERT_TRUE(ProtectText(plain.data(), plain.size(), file));
  files_.files["user://p.xml"] = file;
  ZTData::XmlReader reader;
  ASSERT_TRUE(reader.LoadFromFile("user://p.xml"));
  ZTData::XmlBlock *block = reader.ReadNextBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block->values[0], "1");

  // One changed payload byte: no load and no report of the reader's own.
  file[30] = char(file[30] ^ 1);
  files_.files["user://p.xml"] = file;
  EXPECT_FALSE(reader.LoadFromFile("user://p.xml"));
  EXPECT_EQ(reader.ReadNextBlock(), nullptr);
  EXPECT_EQ(Reports(), std::vector<std::string>());

  // Memory documents are never unscrambled; short marked files read as XML.
  EXPECT_FALSE(reader.LoadFromMemory(file.data(), file.size()));
  files_.files["user://short.xml"] = std::string("MAPLE_GROVE_9\0", 14);
  EXPECT_FALSE(reader.LoadFromFile("user://short.xml"));
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("is #77 'M'"), std::string::npos);
  EXPECT_NE(reports[1].find("First char in 'user://short.xml' is #77 'M'"), std::string::npos);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>

#include "filesystem/memory_system.h"
#include "filesystem/native_system.h"
#include "filesystem/pak_system.h"
#include "filesystem/pak_writer.h"
#include "fs_fixture.h"

using namespace ZTFileSystem;
using Strings = std::vector<std::string>;

namespace {

class PakTest : public ZTTest::FileSystemFixture {
 protected:
  // Writes the archive bytes for the inputs to a path relative to the fixture root.
  void WritePak(const std::string &relative, const std::vector<PakInput> &inputs) {
    WriteDiskBytes(relative, BuildPakBytes(inputs));
  }
};

// Reads a little-endian 32-bit value; the caller must keep offset + 4 within the vector.
uint32_t At32(const std::vector<uint8_t> &bytes, size_t offset) { return ReadLittleEndian32(bytes.data() + offset); }

TEST(PakFormat, ByteLayout) {
  const std::vector<uint8_t> bytes = BuildPakBytes({{"Levels/A.png", "abc", 1000}, {"b", "", 7}});
  const uint8_t magic[8] = {0x50, 0x41, 0x4B, 0x00, 0x56, 0x31, 0x31, 0x00};
  // Header of 16 bytes (8 magic, directory offset, archive size), then 3 data bytes plus 0 for the
  // empty file, a 4-byte count, and each entry as name, terminator and 16 bytes of four values: 13
  // for "Levels/A.png", 2 for "b", 70 bytes in all.
  ASSERT_EQ(bytes.size(), 16u + 3 + 4 + (13 + 16) + (2 + 16));
  EXPECT_EQ(memcmp(bytes.data(), magic, 8), 0);
  // 16 header bytes plus 3 data bytes put the directory at 19.
  EXPECT_EQ(At32(bytes, 8), 19u);            // directory after the data
  EXPECT_EQ(At32(bytes, 12), bytes.size());  // the archive's own size
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 19), "abc");
  EXPECT_EQ(At32(bytes, 19), 2u);  // entry count
  // The first name starts at 19 + 4 = 23, just after the count.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data()) + 23), "Levels/A.png");
  // 23 + 13 = 36, where the first entry's four values begin.
  EXPECT_EQ(At32(bytes, 36), 16u);    // data offset
  EXPECT_EQ(At32(bytes, 40), 3u);     // size
  EXPECT_EQ(At32(bytes, 44), 1000u);  // modification time
  EXPECT_EQ(At32(bytes, 48), 0u);     // the fourth value
  // The second name sits at 36 + 16 = 52, so its values start at 54, after "b" and its terminator.
  EXPECT_EQ(bytes[52], 'b');
  EXPECT_EQ(At32(bytes, 54 + 4), 0u);  // empty file: size 0
  EXPECT_EQ(At32(bytes, 54 + 8), 7u);
}

// Add refuses empty names, "..", empty or "." segments, a leading slash, backslashes, non-ASCII
// bytes and the all-upper-case name, each returning false.
TEST(PakFormat, WriterRefusesNamesTheEngineCouldNotFind) {
  MemoryFile out;
  PakWriter writer(out);
  EXPECT_TRUE(writer.Add("ok/name.txt", "x", 1, 0));
  for (const char *bad : {"", "../x", "a//b", "a/./b", "/abs", "a\\b", "caf\xC3\xA9", "OK/NAME.TXT"})
    EXPECT_FALSE(writer.Add(bad, "x", 1, 0)) << bad;
  // 511 characters fail and 510 pass, so a name and its terminator must fit in 511 bytes.
  EXPECT_FALSE(writer.Add(std::string(511, 'a'), "x", 1, 0));
  EXPECT_TRUE(writer.Add(std::string(510, 'a'), "x", 1, 0));
  EXPECT_TRUE(writer.Finish());
  PakDirectory directory;
  EXPECT_EQ(ReadPakDirectory(out, int64_t(out.length()), directory), PakReadResult::Ok);
  // Refused Adds store nothing: only the two accepted names are in the directory.
  EXPECT_EQ(directory.entries.size(), 2u);
}

// Each copy damages one field of a sound one-entry archive. The lambda passes the real length plus
// size_delta as the file size, so a stored size that disagrees with the length can be tested from
// either side.
TEST(PakFormat, DamagedArchivesAreRecognised) {
  const std::vector<uint8_t> good = BuildPakBytes({{"a.txt", "hello", 0}});
  auto read = [](std::vector<uint8_t> bytes, int64_t size_delta = 0) {
    MemoryFile file;
    file.Write(bytes.data(), uint32_t(bytes.size()));
    PakDirectory directory;
    return ReadPakDirectory(file, int64_t(bytes.size()) + size_delta, directory);
  };
  EXPECT_EQ(read(good), PakReadResult::Ok);
  auto bad_magic = good;
  bad_magic[5] = '2';
  EXPECT_EQ(read(bad_magic), PakReadResult::NotAnArchive);
  auto size_off_by_one = good;
  WriteLittleEndian32(size_off_by_one.data() + 12, uint32_t(good.size() + 1));
  EXPECT_EQ(read(size_off_by_one), PakReadResult::NotAnArchive);
  // The stored archive size must equal the file size exactly: one byte more in the header (above)
  // or in the file length here both count as not an archive.
  EXPECT_EQ(read(good, 1), PakReadResult::NotAnArchive);
  auto truncated = good;
  truncated.resize(good.size() - 3);
  WriteLittleEndian32(truncated.data() + 12, uint32_t(truncated.size()));
  // The stored size matches here, but the last entry's values are cut off, so the directory no
  // longer fits.
  EXPECT_EQ(read(truncated), PakReadResult::NotAnArchive);
  auto header_only = std::vector<uint8_t>(good.begin(), good.begin() + 12);
  // Twelve bytes are fewer than the 16-byte header.
  EXPECT_EQ(read(header_only), PakReadResult::NotAnArchive);
  auto outside = good;
  // size - 12 is the second of the last entry's four values, its size. A size running far past the
  // end gives EntryOutside rather than NotAnArchive.
  WriteLittleEndian32(outside.data() + good.size() - 12, 0x7FFFFFFF);  // entry size
  EXPECT_EQ(read(outside), PakReadResult::EntryOutside);
  auto offset_outside = good;
  // size - 16 is the entry's data offset; 5 bytes starting 2 before the end overrun it by 3.
  WriteLittleEndian32(offset_outside.data() + good.size() - 16,
                      uint32_t(good.size()) - 2);  // 5 bytes from 2 before the end
  EXPECT_EQ(read(offset_outside), PakReadResult::EntryOutside);
  auto directory_outside = good;
  WriteLittleEndian32(directory_outside.data() + 8, uint32_t(good.size() + 100));
  EXPECT_EQ(read(directory_outside), PakReadResult::NotAnArchive);

  // A name without its terminator within 511 bytes.
  std::vector<uint8_t> long_name = BuildPakBytes({});
  // Dropping the 4-byte zero count of an empty archive moves the directory to where the count was.
  // A count of 1 and 600 name bytes with no terminator follow, and both header fields are
  // rewritten to match, so only the name is wrong.
  long_name.resize(long_name.size() - 4);
  const uint32_t directory_offset = uint32_t(long_name.size());
  // Count 1 in little-endian order.
  long_name.insert(long_name.end(), {1, 0, 0, 0});
  long_name.insert(long_name.end(), 600, 'n');
  WriteLittleEndian32(long_name.data() + 8, directory_offset);
  WriteLittleEndian32(long_name.data() + 12, uint32_t(long_name.size()));
  EXPECT_EQ(read(long_name), PakReadResult::NameTooLong);
}

TEST_F(PakTest, LookupIgnoresLetterCase) {
  WritePak("res/data.pak", {{"Levels/A.png", "archived", 1234567}});
  for (const char *path : {"res://data/levels/a.png", "res://data/LEVELS/a.png", "res://data/Levels/A.png"}) {
    EXPECT_TRUE(FileExists(path)) << path;
    EXPECT_EQ(ReadAll(path), "archived") << path;
  }
  zt_file_info_t info{};
  ASSERT_TRUE(GetFileInfo("res://data/levels/a.png", &info));
  EXPECT_EQ(info.size, 8);
  EXPECT_EQ(info.modification_time, 1234567u);
  EXPECT_TRUE(Reported("Opening PAK '" + Native("res/data.pak") + "'..."));
  EXPECT_FALSE(FileExists("res://data/levels/b.png"));
  // An entry under levels/ is not found by its file name alone at the archive root.
  EXPECT_FALSE(FileExists("res://data/a.png"));
}

TEST_F(PakTest, ArchivesHideLooseFilesUnderResButNotUser) {
  WritePak("res/data.pak", {{"x.txt", "archived", 0}});
  WriteDisk("res/data/x.txt", "loose");
  WriteDisk("res/data/only-loose.txt", "loose only");
  EXPECT_EQ(ReadAll("res://data/x.txt"), "archived");
  EXPECT_EQ(ReadAll("res://data/only-loose.txt"), "loose only");  // a missing entry falls back to the disk

  WritePak("appdata/Studio/Game/data.pak", {{"x.txt", "archived", 0}, {"pak-only.txt", "p", 0}});
  WriteDisk("appdata/Studio/Game/data/x.txt", "loose");
  EXPECT_EQ(ReadAll("user://data/x.txt"), "loose");
  EXPECT_FALSE(FileExists("user://data/pak-only.txt"));
  // "<null>" is what ReadAll returns here when the file cannot be opened.
  EXPECT_EQ(ReadAll("user://data/pak-only.txt"), "<null>");
}

TEST_F(PakTest, DamagedArchiveIsIgnoredAndTheDiskUsed) {
  std::vector<uint8_t> bytes = BuildPakBytes({{"x.txt", "archived", 0}});
  // A stored size one byte short makes the whole archive unreadable, so the lookup falls back to
  // the loose file.
  WriteLittleEndian32(bytes.data() + 12, uint32_t(bytes.size() - 1));  // one byte off
  WriteDiskBytes("res/data.pak", bytes);
  WriteDisk("res/data/x.txt", "loose");
  EXPECT_EQ(ReadAll("res://data/x.txt"), "loose");

  // A later, sound archive is picked up: absence is not remembered.
  WritePak("res/data.pak", {{"x.txt", "archived", 0}});
  EXPECT_EQ(ReadAll("res://data/x.txt"), "archived");

  std::vector<uint8_t> outside = BuildPakBytes({{"y.txt", "12345", 0}});
  // The entry claims 1000 bytes where it has 5. The whole archive is dropped, so even y.txt is not
  // found, and the damage is reported.
  WriteLittleEndian32(outside.data() + outside.size() - 12, 1000);
  WriteDiskBytes("res/other.pak", outside);
  EXPECT_FALSE(FileExists("res://other/y.txt"));
  EXPECT_TRUE(Reported("has a file outside the archive"));
}

TEST_F(PakTest, TooLongNameIsReported) {
  std::vector<uint8_t> bytes = BuildPakBytes({{std::string(510, 'n'), "x", 0}});
  // Overwrite the terminator and the values after it with name characters.
  const size_t name_end = bytes.size() - 16 - 1;
  for (size_t i = name_end; i < bytes.size(); ++i) bytes[i] = 'n';
  WriteDiskBytes("res/data.pak", bytes);
  EXPECT_FALSE(FileExists("res://data/whatever.txt"));
  EXPECT_TRUE(Reported("File System ReadPAK: PAK has a file with too long name."));
}

// The neighbours a.bin and c.bin lie right before and after b.bin in the archive, so any read past
// b.bin's 10 bytes would show their bytes. Origins 0, 1 and 2 count from the start, the current
// position and the end, as the seeks show.
TEST_F(PakTest, ReadsStayInsideTheEntry) {
  WritePak("res/data.pak", {{"a.bin", "AAAA", 0}, {"b.bin", "0123456789", 0}, {"c.bin", "CCCC", 0}});
  zt_file_t *file = OpenFile("res://data/b.bin", "r");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->size, 10);
  SeekFile(file, 0, 2);
  EXPECT_EQ(GetFilePosition(file), 10);
  char buffer[32] = {};
  // At the entry's end a read returns 0 and copies nothing.
  EXPECT_EQ(ReadFile(buffer, sizeof buffer, file), 0u);
  SeekFile(file, -4, 2);
  EXPECT_EQ(ReadFile(buffer, sizeof buffer, file), 4u);  // cut at the entry's end
  EXPECT_EQ(std::string(buffer, 4), "6789");
  SeekFile(file, -100, 1);  // before the start: held at 0
  EXPECT_EQ(GetFilePosition(file), 0);
  EXPECT_EQ(ReadFile(buffer, 3, file), 3u);
  EXPECT_EQ(std::string(buffer, 3), "012");
  // After reading "012" the position is 3; two more make 5, so the next byte is '5'.
  SeekFile(file, 2, 1);
  EXPECT_EQ(ReadFile(buffer, 1, file), 1u);
  EXPECT_EQ(buffer[0], '5');
  // Positions past the end are held at the entry's size.
  SeekFile(file, 1000, 0);
  EXPECT_EQ(GetFilePosition(file), 10);
  // Distances near the int64_t limits from any origin land at an end
  // instead of overflowing.
  const struct {
    int64_t distance;
    int origin;
    int64_t position;
  } far[] = {{INT64_MAX, 1, 10},    {INT64_MAX - 5, 2, 10}, {INT64_MIN, 1, 0},
             {INT64_MIN + 3, 2, 0}, {INT64_MAX, 0, 10},     {INT64_MIN, 0, 0}};
  for (const auto &f : far) {
    // Each row starts from position 5, so the current-origin rows add to a nonzero position.
    SeekFile(file, 5, 0);
    SeekFile(file, f.distance, f.origin);
    EXPECT_EQ(GetFilePosition(file), f.position) << f.distance << " from " << f.origin;
  }
  // Flushing a read-only entry succeeds, while a write copies nothing.
  EXPECT_TRUE(FlushFile(file));
  EXPECT_EQ(WriteFile("x", 1, file), 0u);
  CloseFile(file);
}

TEST_F(PakTest, ListingMergesArchiveAndDisk) {
  WritePak(
      "res/data.pak",
      {{"Top.png", "", 0}, {"levels/One.png", "", 0}, {"levels/deep/two.png", "", 0}, {"levels/notes.txt", "", 0}});
  WriteDisk("res/data/Top.png", "");  // also in the archive: listed once
  WriteDisk("res/data/loose.png", "");
  // Names in both the archive and on disk appear once. Entries in subfolders appear only with the
  // recursive flag. Results run in byte order of their paths, so "Top.png" comes before
  // "levels/..." and "loose.png".
  EXPECT_EQ(FindFiles("res://data/", "*.png", 0), (Strings{"res://data/Top.png", "res://data/loose.png"}));
  EXPECT_EQ(FindFiles("res://data/", "*.png", ZT_FIND_FILES_RECURSIVE),
            (Strings{"res://data/Top.png", "res://data/levels/One.png", "res://data/levels/deep/two.png",
                     "res://data/loose.png"}));
  // A folder without a trailing slash works too. "*" lists only files directly in levels, not the
  // deep folder.
  EXPECT_EQ(FindFiles("res://data/levels", "*", 0),
            (Strings{"res://data/levels/One.png", "res://data/levels/notes.txt"}));
  // The pattern matches regardless of case, and results keep the caller's folder spelling with the
  // entry's own name.
  EXPECT_EQ(FindFiles("res://data/LEVELS/", "o*", 0), (Strings{"res://data/LEVELS/One.png"}));
}

TEST_F(PakTest, WritingAnArchivedNameGoesToTheDisk) {
  WritePak("res/data.pak", {{"cfg.txt", "archived", 0}});
  const std::string before = ReadDisk("res/data.pak");
  // The loose folder has to exist on disk before the write, since the archive only provides names
  // for reading.
  ASSERT_TRUE(CreateDirectory("res://data"));
  ASSERT_TRUE(WriteAll("res://data/cfg.txt", "written"));
  EXPECT_EQ(ReadDisk("res/data/cfg.txt"), "written");
  EXPECT_EQ(ReadDisk("res/data.pak"), before);
  EXPECT_EQ(ReadAll("res://data/cfg.txt"), "archived");  // reads still prefer the archive

  // An archive itself is an ordinary file, never looked up inside another.
  EXPECT_TRUE(FileExists("res://data.pak"));
  EXPECT_EQ(ReadAll("res://data.pak"), before);
}

// Reading every 37th of 500 entries by upper-case names must open the archive only once, so its
// directory is kept after the first lookup.
TEST_F(PakTest, ArchivesLoadOnceAndServeManyFiles) {
  std::vector<PakInput> inputs;
  for (int i = 0; i < 500; ++i) inputs.push_back({"f" + std::to_string(i) + ".txt", std::to_string(i * 7), 0});
  WritePak("res/many.pak", inputs);
  for (int i = 0; i < 500; i += 37)
    EXPECT_EQ(ReadAll(("res://many/F" + std::to_string(i) + ".TXT").c_str()), std::to_string(i * 7));
  EXPECT_EQ(ReportCount("Opening PAK"), 1);
}

}  // namespace

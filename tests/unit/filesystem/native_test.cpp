// The operating system's files: names beyond ASCII, listing, replacement.
#include <gtest/gtest.h>

#include <algorithm>

#include "filesystem/platform.h"
#include "fs_fixture.h"

using namespace ZTFileSystem;

namespace {

// The fixture supplies the scratch directory `root` and disk helpers; these tests call the Native
// functions directly on native paths.
class NativeTest : public ZTTest::FileSystemFixture {};

// Every step below (existence, listing, reading, removal) must see the same multi-byte UTF-8 name,
// byte for byte.
TEST_F(NativeTest, NonAsciiNamesRoundTripThroughUtf8) {
  const std::string name = "caf\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x8E\xAE.txt";  // café-日本-🎮
  const std::string path = root + "/" + name;
  File *file = Native::OpenFile(path, MODE_WRITE);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Write("unicode", 7), 7u);
  delete file;
  EXPECT_TRUE(Native::IsRegularFile(path));
  std::vector<Native::DirectoryEntry> entries;
  ASSERT_TRUE(Native::ListDirectory(root, entries));
  // The listed name must equal the written one exactly, so any conversion of the name to another
  // encoding and back has to be lossless.
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const auto &e) { return e.name == name; }));
  file = Native::OpenFile(path, MODE_READ);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->size, 7);
  char buffer[8] = {};
  // Asking for 8 bytes from a 7-byte file returns 7; the zero-filled buffer keeps its last byte 0,
  // so the STREQ below has a terminator.
  EXPECT_EQ(file->Read(buffer, 8), 7u);
  EXPECT_STREQ(buffer, "unicode");
  delete file;
  // The folder of such a file converts back to a virtual path.
  EXPECT_EQ(NativeToVirtualPath(root + "/res/" + name), "res://" + name);
  EXPECT_TRUE(Native::RemoveFile(path));
}

// ReplaceAtomically(source, target) leaves target holding source's contents and source gone; a
// missing source fails and leaves target as it was.
TEST_F(NativeTest, ReplacementIsAtomicAndOverwrites) {
  WriteDisk("old.txt", "old");
  WriteDisk("new.txt", "new");
  EXPECT_TRUE(Native::ReplaceAtomically(Native("new.txt"), Native("old.txt")));
  EXPECT_EQ(ReadDisk("old.txt"), "new");
  EXPECT_FALSE(DiskExists("new.txt"));
  EXPECT_FALSE(Native::ReplaceAtomically(Native("missing.txt"), Native("old.txt")));
  EXPECT_EQ(ReadDisk("old.txt"), "new");
}

// OpenFile gives nullptr for a directory, an empty path and a write into a missing parent folder.
TEST_F(NativeTest, OpeningADirectoryOrNothingFails) {
  EXPECT_EQ(Native::OpenFile(root, MODE_READ), nullptr);
  EXPECT_EQ(Native::OpenFile("", MODE_READ), nullptr);
  EXPECT_EQ(Native::OpenFile(root + "/none/x.txt", MODE_WRITE), nullptr);
  zt_file_info_t info{};
  EXPECT_FALSE(Native::FileStatus(root + "/none", &info));
  EXPECT_TRUE(Native::CreateOneDirectory(root + "/d", true));
  // With its second argument true, CreateOneDirectory also succeeds when the directory already
  // exists.
  EXPECT_TRUE(Native::CreateOneDirectory(root + "/d", true));
  EXPECT_TRUE(Native::IsDirectory(root + "/d"));
  EXPECT_FALSE(Native::IsRegularFile(root + "/d"));
  EXPECT_TRUE(Native::RemoveEmptyDirectory(root + "/d"));
}

}  // namespace

#include <gtest/gtest.h>

#include "filesystem/memory_system.h"
#include "filesystem/mount_system.h"
#include "filesystem/native_system.h"
#include "fs_fixture.h"

using namespace ZTFileSystem;

namespace {

class MemoryMountTest : public ZTTest::FileSystemFixture {
 protected:
  const std::string save_dir = "appdata/Studio/Game/save/";
};

TEST(MemoryFile, CapacityGrowsInWholeSteps) {
  MemoryFile file;
  const std::string bytes(300, 'x');
  EXPECT_EQ(file.Write(bytes.data(), 300), 300u);
  EXPECT_EQ(file.capacity(), 512u);
  EXPECT_EQ(file.length(), 300u);
  file.Seek(0, SEEK_FROM_START);
  file.Write(bytes.data(), 10);  // inside the content: length unchanged
  EXPECT_EQ(file.length(), 300u);
  file.Seek(1000, SEEK_FROM_START);  // limited to the content
  EXPECT_EQ(file.Position(), 300);
  file.Seek(-1000, SEEK_FROM_CURRENT);
  EXPECT_EQ(file.Position(), 0);
  file.Seek(INT64_MAX, SEEK_FROM_END);
  EXPECT_EQ(file.Position(), 300);
  for (int i = 0; i < 1000; ++i) file.Write("y", 1);
  EXPECT_EQ(file.length(), 1300u);
  EXPECT_EQ(file.capacity() % MemoryFile::kCapacityStep, 0u);
  EXPECT_GE(file.capacity(), 1300u);

  MemoryFile empty;
  EXPECT_TRUE(empty.Reserve(0));
  EXPECT_EQ(empty.capacity(), 256u);
}

TEST_F(MemoryMountTest, MemoryFilesHaveOneOpenerAtATime) {
  EXPECT_EQ(OpenFile("mem://missing", "r"), nullptr);
  zt_file_t *file = OpenFile("mem://a.txt", "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteFile("hello", 5, file), 5u);
  EXPECT_EQ(OpenFile("mem://a.txt", "r"), nullptr);  // still open
  CloseFile(file);
  EXPECT_TRUE(FileExists("mem://a.txt"));
  EXPECT_EQ(ReadAll("mem://a.txt"), "hello");
  ASSERT_TRUE(WriteAll("mem://a.txt", " world", "a"));
  EXPECT_EQ(ReadAll("mem://a.txt"), "hello world");
  ASSERT_TRUE(WriteAll("mem://a.txt", "new", "w"));
  EXPECT_EQ(ReadAll("mem://a.txt"), "new");

  EXPECT_TRUE(FindFiles("mem://", "*", 0).empty());
  zt_file_info_t info{};
  EXPECT_FALSE(GetFileInfo("mem://a.txt", &info));
  EXPECT_TRUE(DeleteFile("mem://a.txt"));
  EXPECT_FALSE(FileExists("mem://a.txt"));

  // The memory system itself reports what it cannot do.
  MemorySystem memory;
  std::vector<std::string> results;
  EXPECT_FALSE(memory.FindFiles(5, "mem://", "", {"*"}, 0, results));
  EXPECT_TRUE(Reported("File System: FindFiles() is not implemented for files in 'mem://' on MemorySystem."));
  EXPECT_FALSE(memory.GetFileInfo(5, "a", &info));
  EXPECT_TRUE(Reported("File System: GetFileInfo() is not implemented for files in 'mem://' on MemorySystem."));
}

TEST_F(MemoryMountTest, SaveReachesTheDiskAtUnmountAndNotBefore) {
  EXPECT_FALSE(FileExists("save://slot1.sav"));
  ASSERT_TRUE(MountFileSystem("save", 0));
  WriteDisk(save_dir + "slot1.sav", "previous save");

  zt_file_t *file = OpenFile("save://slot1.sav", "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteFile("new save", 8, file), 8u);
  EXPECT_EQ(ReadDisk(save_dir + "slot1.sav"), "previous save");  // opening touched nothing
  CloseFile(file);
  EXPECT_EQ(ReadDisk(save_dir + "slot1.sav"), "previous save");
  EXPECT_EQ(ReadAll("save://slot1.sav"), "new save");  // read back from the buffer
  ASSERT_TRUE(WriteAll("save://slot1.sav", "+more", "a"));
  ASSERT_TRUE(WriteAll("save://fresh.sav", "first"));
  EXPECT_FALSE(DiskExists(save_dir + "fresh.sav"));

  UnmountFileSystem("save", 0);
  EXPECT_EQ(ReadDisk(save_dir + "slot1.sav"), "new save+more");
  EXPECT_EQ(ReadDisk(save_dir + "fresh.sav"), "first");
  EXPECT_FALSE(DiskExists(save_dir + "slot1.sav" + ".zt-commit"));
  EXPECT_FALSE(Reported("failed to open file"));

  // Unmounted, every operation fails.
  EXPECT_EQ(OpenFile("save://slot1.sav", "r"), nullptr);
  EXPECT_FALSE(FileExists("save://slot1.sav"));
  EXPECT_FALSE(DeleteFile("save://slot1.sav"));

  // Append continues the saved content.
  ASSERT_TRUE(MountFileSystem("save", 0));
  ASSERT_TRUE(WriteAll("save://slot1.sav", "!", "a"));
  EXPECT_EQ(ReadAll("save://slot1.sav"), "new save+more!");
  UnmountFileSystem("save", 0);
  EXPECT_EQ(ReadDisk(save_dir + "slot1.sav"), "new save+more!");
}

// A disk that fills up: writes to files whose name contains `fail` stop
// after a few bytes.
class FullDiskSystem : public NativeSystem {
 public:
  class ShortFile : public File {
   public:
    explicit ShortFile(File *inner) : inner_(inner) { writable = true; }
    ~ShortFile() override { delete inner_; }
    bool Flush() override { return inner_->Flush(); }
    int64_t Position() override { return inner_->Position(); }
    uint32_t Read(void *b, uint32_t n) override { return inner_->Read(b, n); }
    void Seek(int64_t d, int o) override { inner_->Seek(d, o); }
    uint32_t Write(const void *b, uint32_t n) override { return inner_->Write(b, n < 3 ? n : 3); }

   private:
    File *inner_;
  };
  File *Open(int index, const std::string &path, OpenMode mode) override {
    File *file = NativeSystem::Open(index, path, mode);
    if (file && mode != MODE_READ && path.find("fail") != std::string::npos) return new ShortFile(file);
    return file;
  }
  bool Close(File *file) override {
    delete file;
    return true;
  }
};

TEST_F(MemoryMountTest, AFailedCommitKeepsThePreviousSave) {
  FullDiskSystem disk;
  MountSystem save(&disk);
  SetSystem(SCHEME_SAVE, &save);
  WriteDisk(save_dir + "fail.sav", "previous save");
  WriteDisk(save_dir + "good.sav", "old good");
  ASSERT_TRUE(MountFileSystem("save", 0));
  ASSERT_TRUE(WriteAll("save://fail.sav", "a much longer new save"));
  ASSERT_TRUE(WriteAll("save://good.sav", "new good"));
  UnmountFileSystem("save", 0);
  const std::string native = Native(save_dir + "fail.sav");
  EXPECT_TRUE(Reported("File System: failed to open file '" + native + "' for writing at unmount."));
  EXPECT_EQ(ReadDisk(save_dir + "fail.sav"), "previous save");
  EXPECT_FALSE(DiskExists(save_dir + "fail.sav.zt-commit"));
  EXPECT_EQ(ReadDisk(save_dir + "good.sav"), "new good");  // the others still commit
  EXPECT_FALSE(save.IsMounted());
  SetSystem(SCHEME_SAVE, nullptr);
}

TEST_F(MemoryMountTest, AFileStillOpenAtUnmountIsCommittedAndStaysUsable) {
  ASSERT_TRUE(MountFileSystem("save", 0));
  zt_file_t *file = OpenFile("save://open.sav", "w");
  ASSERT_NE(file, nullptr);
  WriteFile("abc", 3, file);
  UnmountFileSystem("save", 0);
  EXPECT_EQ(ReadDisk(save_dir + "open.sav"), "abc");
  EXPECT_EQ(WriteFile("d", 1, file), 1u);  // its opener may still use it
  CloseFile(file);
  EXPECT_EQ(ReadDisk(save_dir + "open.sav"), "abc");
}

TEST_F(MemoryMountTest, ReadFilesAreCountedAndClosedThroughTheDisk) {
  WriteDisk(save_dir + "r.sav", "on disk");
  FullDiskSystem disk;
  MountSystem save(&disk);
  EXPECT_TRUE(save.Mount(0));
  EXPECT_FALSE(save.Mount(0));
  File *file = save.Open(SCHEME_SAVE, Native(save_dir + "r.sav"), MODE_READ);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(save.open_read_files(), 1);
  EXPECT_TRUE(save.Close(file));
  EXPECT_EQ(save.open_read_files(), 0);
  EXPECT_TRUE(save.Unmount(0));
  EXPECT_FALSE(save.Unmount(0));
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "filesystem/atomic_save.h"
#include "filesystem/memory_system.h"
#include "filesystem/mount_system.h"
#include "filesystem/native_system.h"
#include "fs_fixture.h"

using namespace ZTFileSystem;

namespace {

class MemoryMountTest : public ZTTest::FileSystemFixture {
 protected:
  const std::string save_dir = "appdata/Studio/Game/save/";

  // Temporary files of a commit left in the save folder.
  int Leftovers() const {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(Native(save_dir)))
      if (entry.path().filename().string().find(kTemporarySuffix) != std::string::npos) ++count;
    return count;
  }
};

// 300 bytes give a capacity of 512, and Reserve(0) on an empty file still gives 256. Seeks clamp
// to the range from 0 to length, including INT64_MAX and INT64_MIN from the end, which must not
// overflow.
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
  file.Seek(INT64_MIN, SEEK_FROM_END);
  EXPECT_EQ(file.Position(), 0);
  file.Seek(0, SEEK_FROM_END);
  // A thousand one-byte writes cross several steps, and the capacity stays a whole multiple of
  // kCapacityStep.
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
  EXPECT_FALSE(memory.FindFiles(SCHEME_MEM, "mem://", "", {"*"}, 0, results));
  EXPECT_TRUE(Reported("File System: FindFiles() is not implemented for files in 'mem://' on MemorySystem."));
  EXPECT_FALSE(memory.GetFileInfo(SCHEME_MEM, "a", &info));
  EXPECT_TRUE(Reported("File System: GetFileInfo() is not implemented for files in 'mem://' on MemorySystem."));
}

// Nothing reaches the save folder before unmount: writes and appends go to the in-memory buffer,
// and reads come back from it.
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

  // Unmount commits both files and leaves no temporaries and no failure report.
  UnmountFileSystem("save", 0);
  EXPECT_EQ(ReadDisk(save_dir + "slot1.sav"), "new save+more");
  EXPECT_EQ(ReadDisk(save_dir + "fresh.sav"), "first");
  EXPECT_EQ(Leftovers(), 0);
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
  File *Open(SchemeIndex index, const std::string &path, OpenMode mode) override {
    File *file = NativeSystem::Open(index, path, mode);
    // Only non-read opens of names containing "fail" are wrapped; reads pass through unchanged.
    if (file && mode != MODE_READ && path.find("fail") != std::string::npos) return new ShortFile(file);
    return file;
  }
  // Files from Open are heap objects. Deleting one closes it, and a ShortFile also deletes the
  // file it wraps.
  bool Close(File *file) override {
    delete file;
    return true;
  }
};

// fail.sav gets a short write, which is reported, and the disk keeps its old content with no
// temporary left. good.sav still commits, and the mount ends unmounted despite the failure.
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
  EXPECT_EQ(Leftovers(), 0);
  EXPECT_EQ(ReadDisk(save_dir + "good.sav"), "new good");  // the others still commit
  EXPECT_FALSE(save.IsMounted());
  SetSystem(SCHEME_SAVE, nullptr);
}

// The open file is committed with what it holds at unmount. Later writes go only to its buffer, so
// closing after unmount leaves the disk as committed.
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

// A save that another writer holds, that fails part-way through reading,
// or whose buffer cannot take its content: the disk answers like this.
class UnreadableSystem : public NativeSystem {
 public:
  // With the 17-byte "precious save too", Read returns 8 bytes and then 0, since size / 2 is 8.
  class HalfFile : public File {  // reads half of its file, then fails
   public:
    explicit HalfFile(File *inner) : inner_(inner) { size = inner->size; }
    ~HalfFile() override { delete inner_; }
    bool Flush() override { return true; }
    int64_t Position() override { return inner_->Position(); }
    uint32_t Read(void *b, uint32_t n) override {
      const int64_t left = size / 2 - inner_->Position();
      return left <= 0 ? 0 : inner_->Read(b, uint32_t(std::min<int64_t>(n, left)));
    }
    void Seek(int64_t d, int o) override { inner_->Seek(d, o); }
    uint32_t Write(const void *, uint32_t) override { return 0; }

   private:
    File *inner_;
  };
  File *Open(SchemeIndex index, const std::string &path, OpenMode mode) override {
    // Refusing to open a file that exists stands in for a sharing violation.
    if (mode == MODE_READ && path.find("locked") != std::string::npos) return nullptr;  // sharing violation
    File *file = NativeSystem::Open(index, path, mode);
    if (file && mode == MODE_READ && path.find("broken") != std::string::npos) return new HalfFile(file);
    return file;
  }
  bool Close(File *file) override {
    delete file;
    return true;
  }
};

// Append needs the whole existing save in the buffer first. A save that cannot be opened, or that
// reads short, is refused and stays untouched on disk, while a missing file starts empty.
TEST_F(MemoryMountTest, AppendRefusesASaveItCannotReadWhole) {
  UnreadableSystem disk;
  MountSystem save(&disk);
  SetSystem(SCHEME_SAVE, &save);
  WriteDisk(save_dir + "locked.sav", "precious save");
  WriteDisk(save_dir + "broken.sav", "precious save too");
  ASSERT_TRUE(MountFileSystem("save", 0));
  for (const char *name : {"locked.sav", "broken.sav"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenFile((std::string("save://") + name).c_str(), "a"), nullptr);
    EXPECT_TRUE(
        Reported("File System: cannot read '" + Native(save_dir + name) + "' to append to it; it is not opened."));
  }
  // Only a missing file starts empty; a whole read continues the save.
  ASSERT_TRUE(WriteAll("save://new.sav", "fresh", "a"));
  WriteDisk(save_dir + "whole.sav", "kept");
  ASSERT_TRUE(WriteAll("save://whole.sav", "+more", "a"));
  UnmountFileSystem("save", 0);
  EXPECT_EQ(ReadDisk(save_dir + "locked.sav"), "precious save");
  EXPECT_EQ(ReadDisk(save_dir + "broken.sav"), "precious save too");
  EXPECT_EQ(ReadDisk(save_dir + "new.sav"), "fresh");
  EXPECT_EQ(ReadDisk(save_dir + "whole.sav"), "kept+more");
  EXPECT_FALSE(Reported("at unmount"));
  SetSystem(SCHEME_SAVE, nullptr);
}

// Opening for writing checks up front that a file can be created in the target folder, so a path
// whose folder is missing fails at open rather than at unmount.
TEST_F(MemoryMountTest, WritingOpensOnlyWhereTheCommitCanSucceed) {
  ASSERT_TRUE(MountFileSystem("save", 0));
  for (const char *mode : {"w", "a"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(OpenFile("save://no/such/folder.sav", mode), nullptr);
    EXPECT_TRUE(Reported("File System: cannot create files beside '" + Native(save_dir + "no/such/folder.sav") +
                         "'; it is not opened for writing."));
  }
  ASSERT_TRUE(CreateDirectory("save://slots"));  // once the folder exists, it opens
  ASSERT_TRUE(WriteAll("save://slots/1.sav", "one"));
  EXPECT_EQ(Leftovers(), 0);  // the check left nothing behind
  UnmountFileSystem("save", 0);
  EXPECT_EQ(ReadDisk(save_dir + "slots/1.sav"), "one");
  EXPECT_FALSE(Reported("at unmount"));
}

// A worker writes a save in small pieces while the main thread unmounts:
// the commit takes the file's lock, so the disk gets a whole prefix of
// what was written, and the writer goes on undisturbed.
TEST_F(MemoryMountTest, UnmountCommitsAFileAWorkerIsWriting) {
  ASSERT_TRUE(MountFileSystem("save", 0));
  zt_file_t *file = OpenFile("save://busy.sav", "w");
  ASSERT_NE(file, nullptr);
  // Counts whole pieces written so far. The main thread waits for 50 of them, so the commit sees
  // at least 5000 bytes.
  std::atomic<int> written{0};
  std::thread worker([&] {
    const std::string piece(100, 'x');
    for (int i = 0; i < 4000; ++i) {
      // Growing the buffer moves it: the commit must never read it mid-move.
      ASSERT_EQ(WriteFile(piece.data(), uint32_t(piece.size()), file), piece.size());
      written = i + 1;
    }
  });
  while (written < 50) std::this_thread::yield();
  UnmountFileSystem("save", 0);
  worker.join();
  const std::string saved = ReadDisk(save_dir + "busy.sav");
  // Whole 100-byte pieces only: each WriteFile holds the file's lock, so the commit never sees a
  // partial piece.
  EXPECT_GE(saved.size(), 5000u);
  EXPECT_EQ(saved.size() % 100, 0u);
  EXPECT_EQ(saved, std::string(saved.size(), 'x'));
  // 4000 pieces of 100 bytes; the unmount neither truncated nor moved the opener's position.
  EXPECT_EQ(GetFilePosition(file), 400000);  // the opener's file stays whole
  CloseFile(file);
}

// Driven directly, without the API: a second Mount or Unmount fails. A read-mode file is counted
// while open, and Close hands it back to the disk system, which deletes it.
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

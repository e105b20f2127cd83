#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "filesystem/atomic_save.h"
#include "fs_fixture.h"
#include "main/buffers.h"

using namespace ZTFileSystem;
using Strings = std::vector<std::string>;

namespace {

// Each TEST_F gets the fixture's SetUp and TearDown, so base directories, search paths and open
// files start empty in every test.
class FileSystemTest : public ZTTest::FileSystemFixture {};

// Every path the manifest loader receives, in call order, so a test can check that a manifest is
// loaded exactly once.
std::vector<std::string> g_loaded_manifests;
bool g_manifest_has_arrays = true;
// Manifest loader installed through SetManifestLoader; it returns g_manifest_has_arrays, and a
// false return means the manifest is not kept in Manifests().
bool RecordManifest(const char *path) {
  g_loaded_manifests.push_back(path);
  return g_manifest_has_arrays;
}

TEST_F(FileSystemTest, SearchPathsResolveByPriorityAndReAddingMoves) {
  WriteDisk("res/low/data/x.txt", "low");
  WriteDisk("res/high/data/x.txt", "high");
  AddSearchPath("res://low", false);
  AddSearchPath("res://high/", true);
  EXPECT_EQ(GetSearchPaths(), (Strings{"res://high/", "res://low/"}));
  // A relative path resolves through the first search path that has the file, so high wins.
  EXPECT_EQ(ReadAll("data/x.txt"), "high");
  // Every search path's copy is listed, in priority order.
  EXPECT_EQ(FindFileInstances("data/x.txt"), (Strings{"res://high/data/x.txt", "res://low/data/x.txt"}));
  EXPECT_TRUE(Reported("Adding search path 'res://low/'..."));
  // Priority numbers in reports start at 1, so the second entry is #2.
  EXPECT_TRUE(Reported("Search path priority #2: 'res://low/'."));

  // Re-adding with true takes low out of position 2 and puts it at position 1, so the list keeps
  // two entries and reads now return "low".
  AddSearchPath("res://low/", true);  // moves, never duplicates
  EXPECT_EQ(GetSearchPaths(), (Strings{"res://low/", "res://high/"}));
  EXPECT_EQ(ReadAll("data/x.txt"), "low");
  EXPECT_TRUE(SearchPathExists("res://high"));
  EXPECT_TRUE(FileExists("data/x.txt"));
  EXPECT_FALSE(FileExists("data/missing.txt"));
  EXPECT_TRUE(FindFileInstances("res://low/data/x.txt").empty());  // only bare relative paths

  // Removal matches without the trailing slash; a second removal only reports, quoting the
  // caller's spelling.
  RemoveSearchPath("res://low");
  EXPECT_TRUE(Reported("Removed search path #1: 'res://low/'."));
  RemoveSearchPath("res://low");
  EXPECT_TRUE(Reported("File System RemoveSearchPath: path 'res://low' was not found in search paths."));
  EXPECT_EQ(ReadAll("data/x.txt"), "high");
}

TEST_F(FileSystemTest, SearchPathPrefixesAndLimit) {
  AddSearchPath("user://x/", false);
  EXPECT_TRUE(Reported(
      "File System AddSearchPath: path prefix is invalid in path 'user://x/', see AddSearchPath() for more info."));
  AddSearchPath("res://../x", false);
  EXPECT_TRUE(Reported("File System AddSearchPath: path 'res://../x' is invalid, see IsPathValid() for more info."));
  EXPECT_TRUE(GetSearchPaths().empty());
  AddSearchPath("docs://", false);
  AddSearchPath("ugc://", false);
  EXPECT_EQ(GetSearchPaths().size(), 2u);

  // 2 + 125 = 127 paths, still below the report threshold.
  for (int i = 0; i < 125; ++i) AddSearchPath(("res://p" + std::to_string(i)).c_str(), false);
  EXPECT_EQ(GetSearchPaths().size(), 127u);
  EXPECT_FALSE(Reported("search path array contains"));
  // The 128th path triggers the report, but it is still added.
  AddSearchPath("res://one-more", false);
  EXPECT_TRUE(Reported("File System AddSearchPath: search path array contains 128 paths."));
  EXPECT_EQ(GetSearchPaths().size(), 128u);  // reported, still allowed
}

TEST_F(FileSystemTest, ManifestOfASearchPathIsLoadedOnce) {
  g_loaded_manifests.clear();
  g_manifest_has_arrays = true;
  SetManifestLoader(RecordManifest);
  WriteDisk("res/manifest-data-levels.xml", "<root/>");
  AddSearchPath("res://data/levels", false);
  // Moving an existing path to the front does not load its manifest again.
  AddSearchPath("res://data/levels", true);
  AddSearchPath("res://", false);  // a scheme root has no manifest
  EXPECT_EQ(g_loaded_manifests, (Strings{"res://manifest-data-levels.xml"}));
  EXPECT_EQ(Manifests(), (Strings{"res://manifest-data-levels.xml"}));
  EXPECT_TRUE(Reported("Added manifest 'res://manifest-data-levels.xml'."));

  // With the loader returning false, the gfx manifest is read but not added, so Manifests() keeps
  // one entry.
  g_manifest_has_arrays = false;  // an empty database is not kept
  WriteDisk("res/manifest-gfx.xml", "<root/>");
  AddSearchPath("res://gfx", false);
  EXPECT_EQ(Manifests().size(), 1u);
  // Clears the global loader so later tests do not call into this test's state.
  SetManifestLoader(nullptr);
}

TEST_F(FileSystemTest, OpenModesAndTheOpenFilesWarning) {
  ASSERT_TRUE(WriteAll("user://m.txt", "data", "wb"));
  EXPECT_EQ(ReadAll("user://m.txt"), "data");
  zt_file_t *file = OpenFile("user://m.txt", "rb");
  ASSERT_NE(file, nullptr);
  // The record holds the virtual path as given and the size in bytes at open time.
  EXPECT_STREQ(file->path, "user://m.txt");
  EXPECT_EQ(file->size, 4);
  CloseFile(file);

  // A mode must be present and recognised; "x", "" and null are all refused, and a missing file
  // opened for reading gives null.
  EXPECT_EQ(OpenFile("user://m.txt", "x"), nullptr);
  EXPECT_TRUE(Reported("File System OpenFile: mode is invalid, see OpenFile() for more info."));
  EXPECT_EQ(OpenFile("user://m.txt", ""), nullptr);
  EXPECT_EQ(OpenFile("user://m.txt", nullptr), nullptr);
  EXPECT_EQ(OpenFile("user://missing.txt", "r"), nullptr);

  std::vector<zt_file_t *> open;
  // Sixteen simultaneous write opens reach the warning threshold; the warning is logged once and
  // names the 16th file.
  for (int i = 0; i < 16; ++i) {
    const std::string path = "user://f" + std::to_string(i) + ".txt";
    open.push_back(OpenFile(path.c_str(), "w"));
    ASSERT_NE(open.back(), nullptr);
  }
  EXPECT_EQ(ReportCount("files are open at the same time"), 1);
  EXPECT_TRUE(
      Reported("File System OpenFile: 16 files are open at the same time, last file opened is 'user://f15.txt'."));
  EXPECT_EQ(OpenFileCount(), 16);
  // The first file opened is at the front of the list.
  EXPECT_EQ(OpenFilePaths().front(), "user://f0.txt");
  for (zt_file_t *f : open) CloseFile(f);
  EXPECT_EQ(OpenFileCount(), 0);
  CloseFile(nullptr);  // does nothing

  // Log files never enter the list.
  zt_file_t *log = OpenFile("logs://game.log", "w");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(OpenFileCount(), 0);
  CloseFile(log);
}

TEST_F(FileSystemTest, AppendKeepsOldContentWriteDiscardsIt) {
  // WriteAll uses mode "w" unless one is given.
  ASSERT_TRUE(WriteAll("user://a.txt", "old"));
  ASSERT_TRUE(WriteAll("user://a.txt", "+new", "a"));
  // The disk path is checked directly to see exactly what append left behind.
  EXPECT_EQ(ReadDisk("appdata/Studio/Game/a.txt"), "old+new");
  ASSERT_TRUE(WriteAll("user://a.txt", "fresh", "w"));
  EXPECT_EQ(ReadDisk("appdata/Studio/Game/a.txt"), "fresh");
  ASSERT_TRUE(WriteAll("user://b.txt", "created", "a"));  // append creates
  EXPECT_EQ(ReadDisk("appdata/Studio/Game/b.txt"), "created");

  zt_file_t *file = OpenFile("user://a.txt", "r");
  ASSERT_NE(file, nullptr);
  // Origin 2 counts from the end: "fresh" has 5 bytes, and 5 − 2 = 3.
  SeekFile(file, -2, 2);
  EXPECT_EQ(GetFilePosition(file), 3);
  char two[3] = {};
  EXPECT_EQ(ReadFile(two, 2, file), 2u);
  EXPECT_STREQ(two, "sh");
  // A file opened with "r" accepts no writes and returns 0 bytes written.
  EXPECT_EQ(WriteFile("x", 1, file), 0u);  // read-only
  CloseFile(file);
}

TEST_F(FileSystemTest, DirectoriesAreCreatedAsChains) {
  // Every missing level, a, b and c, is created, and the trailing slash is accepted.
  EXPECT_TRUE(CreateDirectory("user://a/b/c/"));
  EXPECT_TRUE(std::filesystem::is_directory(Native("appdata/Studio/Game/a/b/c")));
  EXPECT_TRUE(CreateDirectory("user://a/b/c"));        // existing counts as created
  // b still holds c, so the false form refuses it.
  EXPECT_FALSE(DeleteDirectory("user://a/b", false));  // not empty
  // The true form is refused and reported even though c is empty, and c stays on the disk.
  EXPECT_FALSE(DeleteDirectory("user://a/b/c", true));
  EXPECT_TRUE(
      Reported("File System DeleteDirectory: deleting directory 'user://a/b/c' with existing files is not allowed."));
  EXPECT_TRUE(DiskExists("appdata/Studio/Game/a/b/c"));
  EXPECT_TRUE(DeleteDirectory("user://a/b/c", false));
  EXPECT_FALSE(DiskExists("appdata/Studio/Game/a/b/c"));
  // A path without a scheme is invalid here.
  EXPECT_FALSE(CreateDirectory("a/b"));  // a scheme is required
  EXPECT_TRUE(Reported("File System CreateDirectory: path 'a/b' is invalid"));

  ASSERT_TRUE(WriteAll("user://a/f.txt", "x"));
  EXPECT_TRUE(DeleteFile("user://a/f.txt"));
  EXPECT_FALSE(DiskExists("appdata/Studio/Game/a/f.txt"));
  // Deleting a file that is already gone returns false.
  EXPECT_FALSE(DeleteFile("user://a/f.txt"));
}

TEST_F(FileSystemTest, ResourceWritingWaitsForTheFileSystems) {
  AllowResourceWriting(false);
  EXPECT_FALSE(CreateDirectory("res://out"));
  EXPECT_EQ(OpenFile("res://out.txt", "w"), nullptr);
  EXPECT_EQ(OpenFile("res://out.txt", "a"), nullptr);
  EXPECT_FALSE(DiskExists("res/out.txt"));
  AllowResourceWriting(true);
  EXPECT_TRUE(WriteAll("res://out.txt", "ok"));
  EXPECT_EQ(ReadDisk("res/out.txt"), "ok");
  EXPECT_TRUE(DeleteFile("res://out.txt"));
}

TEST_F(FileSystemTest, FindFilesPatternsRecursionAndPrefixes) {
  WriteDisk("res/gfx/a.png", "");
  WriteDisk("res/gfx/b.jpg", "");
  WriteDisk("res/gfx/c.txt", "");
  WriteDisk("res/gfx/sub/d.png", "");
  WriteDisk("res/gfx/sub/deeper/e.png", "");
  // Patterns are separated by ';'. Without the recursive flag only files directly in gfx are
  // listed, so c.txt and sub/ are skipped.
  EXPECT_EQ(FindFiles("res://gfx/", "*.png;*.jpg", 0), (Strings{"res://gfx/a.png", "res://gfx/b.jpg"}));
  // The recursive result lists the deepest files first, then sub, then gfx itself.
  EXPECT_EQ(FindFiles("res://gfx", "*.png", ZT_FIND_FILES_RECURSIVE),
            (Strings{"res://gfx/sub/deeper/e.png", "res://gfx/sub/d.png", "res://gfx/a.png"}));
  // Overlapping patterns still list each file once.
  EXPECT_EQ(FindFiles("res://gfx/", "*.png;a*;*", 0).size(), 3u);
  // Only '*' wildcards are supported; '?' makes the whole call fail with a report.
  EXPECT_TRUE(FindFiles("res://gfx/", "*.p?g", 0).empty());
  EXPECT_TRUE(Reported("File System FindFiles: wildcards (*.p?g) are invalid, see FindFiles() for more info."));
  // An empty pattern list finds nothing.
  EXPECT_TRUE(FindFiles("res://gfx/", "", 0).empty());
  EXPECT_TRUE(FindFiles("user://", "*", 0).empty());
  EXPECT_TRUE(
      Reported("File System FindFiles: path prefix is invalid in path 'user://', see FindFiles() for more info."));
  EXPECT_TRUE(FindFiles("project://", "*", 0).empty());

  // A bare relative directory lists every search path but "res://" itself.
  WriteDisk("res/mod/gfx/m.png", "");
  AddSearchPath("res://mod", false);
  AddSearchPath("res://", false);
  EXPECT_EQ(FindFiles("gfx", "*.png", 0), (Strings{"res://mod/gfx/m.png"}));
}

TEST_F(FileSystemTest, FileInformation) {
  WriteDisk("res/info.bin", std::string(1234, 'x'));
  zt_file_info_t info{};
  // The size is reported in bytes, matching the 1234 written.
  ASSERT_TRUE(GetFileInfo("res://info.bin", &info));
  EXPECT_EQ(info.size, 1234);
  EXPECT_GT(info.modification_time, 1600000000u);
  EXPECT_FALSE(GetFileInfo("res://missing.bin", &info));
  EXPECT_FALSE(GetFileInfo("user://x", &info));
  EXPECT_TRUE(
      Reported("File System GetFileInfo: path prefix is invalid in path 'user://x', see GetFileInfo() for more info."));
  AddSearchPath("res://", false);
  info = {};
  ASSERT_TRUE(GetFileInfo("info.bin", &info));
  EXPECT_EQ(info.size, 1234);
}

// Every operation of the table refuses hostile paths without touching the
// disk outside the scheme's folder.
TEST_F(FileSystemTest, HostilePathsAreRefusedByEveryOperation) {
  // Written at the fixture root, next to res, so any escape from a scheme folder would reach it;
  // its content is checked at the end.
  WriteDisk("outside.txt", "secret");
  // 7 characters of scheme plus 600 gives a 607-character path.
  const std::string long_path = "user://" + std::string(600, 'a');
  // The list covers parent escapes, rooted and drive paths, backslashes, doubled slashes, unknown
  // or missing schemes, wildcards, a stream colon, device names in any component, an over-long
  // path and null.
  const char *hostile[] = {"res://../outside.txt",
                           "res://a/../../outside.txt",
                           "user://..",
                           "user://../../x",
                           "res:///etc/passwd",
                           "res://a\\..\\..\\outside.txt",
                           "res://C:/outside.txt",
                           "res://a//b",
                           "save://../outside.txt",
                           "mem://../x",
                           "../outside.txt",
                           "/outside.txt",
                           "foo://x",
                           "res://\xC3\xA9t\xC3\xA9.txt",
                           "res://a*",
                           "user://a:stream",
                           "user://nul",
                           "save://Con.sav",
                           "res://data/com1.txt/x",
                           long_path.c_str(),
                           nullptr};
  const zt_file_system_api_t *api = FileSystemApi();
  ASSERT_TRUE(MountFileSystem("save", 0));
  for (const char *path : hostile) {
    // The null entry is labelled "(null)", since a null char pointer cannot be streamed.
    SCOPED_TRACE(path ? path : "(null)");
    EXPECT_FALSE(api->IsPathValid(path));
    // AddSearchPath returns nothing; the empty search list checked after the loop shows none of
    // these paths was added.
    api->AddSearchPath(path, 1);
    EXPECT_FALSE(api->CreateDirectory(path));
    EXPECT_FALSE(api->DeleteDirectory(path, 0));
    EXPECT_FALSE(api->DeleteFile(path));
    zt_string_list_t instances = api->FindFileInstances(path);
    EXPECT_EQ(instances.count, 0);
    // The list is freed even when it is empty.
    ZTCore::FreeStringList(instances.items);
    zt_string_list_t found = api->FindFiles(path, "*", ZT_FIND_FILES_RECURSIVE);
    EXPECT_EQ(found.count, 0);
    ZTCore::FreeStringList(found.items);
    EXPECT_FALSE(api->FileExists(path));
    zt_file_info_t info{};
    EXPECT_FALSE(api->GetFileInfo(path, &info));
    for (const char *mode : {"r", "w", "a"}) EXPECT_EQ(api->OpenFile(path, mode), nullptr);
    EXPECT_FALSE(api->OpenPath(path));
    api->RemoveSearchPath(path);
    EXPECT_FALSE(api->SearchPathExists(path));
    // The dialog is only called with non-null paths.
    if (path) {
      EXPECT_EQ(api->ShowNativeFileSelectDialog(path, "*.txt", 0), nullptr);
    }
    EXPECT_FALSE(api->MountFileSystem(path, 0));
    EXPECT_FALSE(api->IsFileSystemMounted(path));
    api->UnmountFileSystem(path, 0);
  }
  // Operations on a file refuse an absent one.
  char byte = 0;
  // Every operation taking a file handle returns 0 or false for a null handle.
  api->CloseFile(nullptr);
  EXPECT_FALSE(api->FlushFile(nullptr));
  EXPECT_EQ(api->GetFilePosition(nullptr), 0);
  EXPECT_EQ(api->ReadFile(&byte, 1, nullptr), 0u);
  EXPECT_EQ(api->WriteFile(&byte, 1, nullptr), 0u);
  api->SeekFile(nullptr, 1, 0);
  // A record whose fields are all null or zero must also be refused by reads and by CloseFile.
  zt_file_t empty_record{nullptr, 0, nullptr};
  EXPECT_EQ(api->ReadFile(&byte, 1, &empty_record), 0u);
  api->CloseFile(&empty_record);
  UnmountFileSystem("save", 0);
  EXPECT_TRUE(GetSearchPaths().empty());
  EXPECT_EQ(ReadDisk("outside.txt"), "secret");
  // The drive-letter path did not create a "C:" folder under res.
  EXPECT_FALSE(DiskExists("res/C:"));
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(FileSystemTest, ASchemeWithoutABaseHasNoFiles) {
  // ugc:// has no folder on this platform; its paths must not fall through
  // to the current directory.
  EXPECT_TRUE(IsPathValid("ugc://stray.txt"));
  EXPECT_EQ(OpenFile("ugc://stray.txt", "w"), nullptr);
  EXPECT_FALSE(CreateDirectory("ugc://stray"));
  EXPECT_FALSE(FileExists("ugc://stray.txt"));
  // Nothing appears in the current working directory.
  EXPECT_FALSE(std::filesystem::exists("stray.txt"));
  EXPECT_FALSE(std::filesystem::exists("stray"));
  EXPECT_EQ(OpenFile("http://example.org/x", "r"), nullptr);  // no HTTP system in this build
}

// Worker threads resolve relative paths while the main thread changes the
// search paths: every read sees one whole list or the other.
TEST_F(FileSystemTest, ThreadsOpenFilesWhileSearchPathsChange) {
  // Both folders hold x.txt with different contents, so every read must yield 'a' or 'b'. A failed
  // open or any other byte counts as bad.
  WriteDisk("res/a/x.txt", "a");
  WriteDisk("res/b/x.txt", "b");
  AddSearchPath("res://a", false);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, reads{0};
  std::vector<std::thread> workers;
  // Three workers open, read one byte and close in a loop until stop is set.
  for (int t = 0; t < 3; ++t)
    workers.emplace_back([&] {
      char c;
      while (!stop) {
        zt_file_t *file = OpenFile("x.txt", "r");
        if (!file) {
          ++bad;
          continue;
        }
        if (ReadFile(&c, 1, file) != 1 || (c != 'a' && c != 'b')) ++bad;
        CloseFile(file);
        ++reads;
      }
    });
  for (int i = 0; i < 200; ++i) {
    // Alternates front and back placement over 200 add/remove cycles, so b sometimes overrides a
    // and sometimes does not.
    AddSearchPath("res://b", i % 2 == 0);
    RemoveSearchPath("res://b");
  }
  while (reads < 300) std::this_thread::yield();
  stop = true;
  for (auto &worker : workers) worker.join();
  EXPECT_EQ(bad, 0);
  // Every worker closed each file it opened.
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(FileSystemTest, TableSlotsAndLists) {
  const zt_file_system_api_t *api = FileSystemApi();
  // Reads the table as an array of pointers and checks that the first 24 are all set.
  const void *const *slots = reinterpret_cast<const void *const *>(api);
  for (int i = 0; i < 24; ++i) EXPECT_NE(slots[i], nullptr) << i;
  // Table entries are the same functions as the free functions.
  EXPECT_EQ(reinterpret_cast<const void *>(api->OpenFile), reinterpret_cast<const void *>(&OpenFile));
  EXPECT_EQ(reinterpret_cast<const void *>(api->WriteFile), reinterpret_cast<const void *>(&WriteFile));
  EXPECT_EQ(reinterpret_cast<const void *>(api->SeekFile), reinterpret_cast<const void *>(&SeekFile));

  WriteDisk("res/l/a.txt", "");
  WriteDisk("res/l/b.txt", "");
  zt_string_list_t list = api->FindFiles("res://l/", "*.txt", 0);
  // Two matches in name order.
  ASSERT_EQ(list.count, 2);
  EXPECT_STREQ(list.items[0], "res://l/a.txt");
  EXPECT_STREQ(list.items[1], "res://l/b.txt");
  EXPECT_EQ(list.items[2], nullptr);  // also null-terminated for FreeStringList
  ZTCore::FreeStringList(list.items);
  // Reports false, as SaveMounting also shows on this platform.
  EXPECT_FALSE(api->IsFileSystemMounted("save"));
}

TEST_F(FileSystemTest, SaveMounting) {
  // Only "save" with flag 0 mounts; an unknown name, flag 4 and flag 1 are refused without
  // creating the folder.
  EXPECT_FALSE(MountFileSystem("cloud", 0));
  EXPECT_FALSE(MountFileSystem("save", 4));
  EXPECT_FALSE(MountFileSystem("save", 1));
  EXPECT_EQ(OpenFile("save://s.sav", "w"), nullptr);  // not mounted
  EXPECT_FALSE(DiskExists("appdata/Studio/Game/save"));
  EXPECT_TRUE(MountFileSystem("save", 0));
  // Mounting creates the save folder under the user directory.
  EXPECT_TRUE(std::filesystem::is_directory(Native("appdata/Studio/Game/save")));
  EXPECT_FALSE(MountFileSystem("save", 0));   // already mounted
  EXPECT_FALSE(IsFileSystemMounted("save"));  // this platform never says
  UnmountFileSystem("save", 0);
  // After unmounting, mounting succeeds again.
  EXPECT_TRUE(MountFileSystem("save", 0));
  UnmountFileSystem("save", 0);
}

// The shell and the file dialog take native paths: a scheme without a
// folder on the disk must not hand them a bare name.
TEST_F(FileSystemTest, ShellAndDialogRefuseSchemesWithoutAFolder) {
  SetBaseDirectory(SCHEME_UGC, "");
  for (const char *path : {"mem://notepad.exe", "http://example.org/x", "ugc://game.exe"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(OpenPath(path));
    EXPECT_TRUE(Reported(std::string("File System OpenPath: path '") + path + "' has no folder on the disk."));
    EXPECT_EQ(ShowNativeFileSelectDialog(path, "*.txt", 0), nullptr);
    EXPECT_TRUE(Reported(std::string("File System ShowNativeFileSelectDialog: path '") + path +
                         "' has no folder on the disk."));
  }
  // 3 paths × 2 calls (OpenPath and the dialog) = 6 reports.
  EXPECT_EQ(ReportCount("has no folder on the disk"), 6);
}

// Whole-file saves: on the disk through a temporary that replaces the
// target, in memory directly; refused where a write open would be.
TEST_F(FileSystemTest, WholeFileSavesFollowTheirScheme) {
  WriteDisk("appdata/Studio/Game/scores.xml", "old");
  // The whole file is replaced, with no trace of "old" left.
  EXPECT_EQ(SaveWholeFile("user://scores.xml", "new scores", 10), SaveResult::Ok);
  EXPECT_EQ(ReadDisk("appdata/Studio/Game/scores.xml"), "new scores");
  EXPECT_EQ(SaveWholeFile("mem://scores.xml", "in memory", 9), SaveResult::Ok);
  EXPECT_EQ(ReadAll("mem://scores.xml"), "in memory");
  // A missing parent folder is not created and counts as an open failure.
  EXPECT_EQ(SaveWholeFile("user://no/such/folder.xml", "x", 1), SaveResult::OpenFailed);
  EXPECT_EQ(SaveWholeFile("user://nul", "x", 1), SaveResult::OpenFailed);
  EXPECT_EQ(SaveWholeFile("ugc://x.xml", "x", 1), SaveResult::OpenFailed);  // no folder
  EXPECT_EQ(SaveWholeFile("http://example.org/x", "x", 1), SaveResult::OpenFailed);
  AllowResourceWriting(false);
  EXPECT_EQ(SaveWholeFile("res://x.xml", "x", 1), SaveResult::OpenFailed);
  // Whatever the outcome, no temporary file is left in the user folder.
  for (const auto &entry : std::filesystem::directory_iterator(Native("appdata/Studio/Game")))
    EXPECT_EQ(entry.path().filename().string().find(kTemporarySuffix), std::string::npos) << entry.path();
}

TEST_F(FileSystemTest, ResourceDirectorySelection) {
  WriteDisk("bin/game.exe", "");
  // With no sibling folder, the executable's own folder is used.
  EXPECT_EQ(ResourceDirectoryFor(Native("bin/game.exe")), Native("bin"));
  WriteDisk("bin/game_Data/readme.txt", "");
  // A "<stem>_Data" folder counts only when it contains prog.xml.
  EXPECT_EQ(ResourceDirectoryFor(Native("bin/game.exe")), Native("bin"));  // prog.xml decides
  WriteDisk("bin/game_Data/prog.xml", "<root/>");
  EXPECT_EQ(ResourceDirectoryFor(Native("bin/game.exe")), Native("bin/game_Data"));
  // The sibling folder is matched by the executable's stem, so other.exe ignores game_Data.
  EXPECT_EQ(ResourceDirectoryFor(Native("bin/other.exe")), Native("bin"));
}

TEST_F(FileSystemTest, StartUpDerivesTheUserFolders) {
  // The fixture has already created the file systems, so they are destroyed before start-up is run
  // again.
  DestroyFileSystems();
  WriteDisk("bin/game.exe", "");
  WriteDisk("src/include/zenta.h", "");
  ASSERT_TRUE(InitializeBaseDirectories(Native("bin/game.exe")));
  EXPECT_EQ(BaseDirectory(SCHEME_RES), Native("bin"));
  EXPECT_EQ(BaseDirectory(SCHEME_PROJECT), root);  // the header one level up marks a checkout
  EXPECT_EQ(BaseDirectory(SCHEME_HTTP), "http://");
  ASSERT_TRUE(CreateFileSystems());
  // docs is cleared so that SetUserDirectories sets it from the user folder below.
  SetBaseDirectory(SCHEME_DOCS, "");
  // The application data folder is the system's own: use a folder name no
  // one else has, and remove it afterwards.
  const std::string developer = "zt-test-" + root.substr(root.rfind('/') + 1);
  SetUserDirectories(developer, "Game");
  const std::string user = BaseDirectory(SCHEME_USER);
  const std::string suffix = "/" + developer + "/Game";
  ASSERT_GT(user.size(), suffix.size());
  EXPECT_EQ(user.substr(user.size() - suffix.size()), suffix);
  EXPECT_EQ(BaseDirectory(SCHEME_LOGS), user + "/logs");
  EXPECT_EQ(BaseDirectory(SCHEME_SAVE), user + "/save");
  EXPECT_EQ(BaseDirectory(SCHEME_CACHE), user + "/cache");
  EXPECT_EQ(BaseDirectory(SCHEME_DOCS), user + "/documents");
  EXPECT_TRUE(std::filesystem::is_directory(user + "/logs"));
  EXPECT_TRUE(std::filesystem::is_directory(user + "/cache"));
  EXPECT_TRUE(std::filesystem::is_directory(user + "/documents"));
  std::error_code ignored;
  // Dropping the trailing "/Game" (5 characters) removes the whole developer folder.
  std::filesystem::remove_all(user.substr(0, user.size() - 5), ignored);

  // Names from the program's record stay one folder level each.
  SetUserDirectories(developer + "/../..", "C:\\x");
  const std::string contained = BaseDirectory(SCHEME_USER);
  // '/', ':' and '\\' become '_' and dots stay, so "dev/../.." gives "dev_.._.." and "C:\\x" gives
  // "C__x". The 11 characters compared are "_.._../C__x".
  EXPECT_EQ(contained.substr(contained.size() - developer.size() - 11), developer + "_.._../C__x");
  // Dropping "/C__x" (5 characters) leaves the developer folder to remove.
  std::filesystem::remove_all(contained.substr(0, contained.size() - 5), ignored);
  SetUserDirectories(developer, "Con.x");
  const std::string device = BaseDirectory(SCHEME_USER);
  // A device name like "Con.x" gets a leading underscore; "/_Con.x" is 7 characters.
  EXPECT_EQ(device.substr(device.size() - developer.size() - 7), developer + "/_Con.x");
  std::filesystem::remove_all(device.substr(0, device.size() - 7), ignored);
}

}  // namespace

#include "fs_fixture.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include "diagnostics/settings.h"
#include "filesystem/platform.h"

namespace ZTTest {
namespace {
// Together with the seed and the fixture address, this counter keeps folder names distinct across
// tests in one process.
std::atomic<int> g_counter{0};
}

void FileSystemFixture::SetUp() {
  EngineFixture::SetUp();
  ZTDiagnostics::GetSettings().verbose_level = 0;
  namespace fs = std::filesystem;
  // The name joins the run's random seed, the counter and the low 24 bits of the fixture's
  // address.
  fs::path base = fs::temp_directory_path() /
                  ("zt-fs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   std::to_string(g_counter++) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF));
  // Removes anything left by an earlier run with the same name.
  fs::remove_all(base);
  fs::create_directories(base / "res");
  fs::create_directories(base / "appdata");
  // root is the normalised form that tests compare BaseDirectory results against.
  root = ZTFileSystem::NormalizeNativePath(base.generic_string());
  ZTFileSystem::ResetBaseDirectories();
  ZTFileSystem::SetBaseDirectory(ZTFileSystem::SCHEME_RES, root + "/res");
  ZTFileSystem::SetBaseDirectory(ZTFileSystem::SCHEME_PROJECT, root);
  ZTFileSystem::SetBaseDirectory(ZTFileSystem::SCHEME_HTTP, "http://");
  ZTFileSystem::CreateFileSystems();
  // Each level is created on its own, parent first.
  ZTFileSystem::Native::CreateOneDirectory(root + "/appdata/Studio", false);
  ZTFileSystem::Native::CreateOneDirectory(root + "/appdata/Studio/Game", false);
  ZTFileSystem::SetBaseDirectory(ZTFileSystem::SCHEME_USER, root + "/appdata/Studio/Game");
  ZTFileSystem::SetBaseDirectory(ZTFileSystem::SCHEME_CACHE, root + "/appdata/Studio/Game/cache");
  ZTFileSystem::SetBaseDirectory(ZTFileSystem::SCHEME_DOCS, root + "/docs");
  ZTFileSystem::SetBaseDirectory(ZTFileSystem::SCHEME_LOGS, root + "/appdata/Studio/Game/logs");
  ZTFileSystem::SetBaseDirectory(ZTFileSystem::SCHEME_SAVE, root + "/appdata/Studio/Game/save");
  ZTFileSystem::CreateDirectory("user://cache");
  ZTFileSystem::CreateDirectory("user://logs");
  ZTFileSystem::Native::CreateOneDirectory(root + "/docs", false);
  ZTFileSystem::SetEngineInitialised(true);
}

void FileSystemFixture::TearDown() {
  // The file systems are destroyed before the tree they point into is removed. The error_code form
  // keeps a failed removal from throwing.
  ZTFileSystem::DestroyFileSystems();
  ZTFileSystem::ResetBaseDirectories();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  EngineFixture::TearDown();
}

void FileSystemFixture::WriteDisk(const std::string &relative, const std::string &content) {
  WriteDiskBytes(relative, std::vector<uint8_t>(content.begin(), content.end()));
}

void FileSystemFixture::WriteDiskBytes(const std::string &relative, const std::vector<uint8_t> &bytes) {
  std::filesystem::path path(Native(relative));
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::string FileSystemFixture::ReadDisk(const std::string &relative) const {
  std::ifstream in(Native(relative), std::ios::binary);
  // A missing file yields a marker string, so comparisons fail visibly.
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool FileSystemFixture::DiskExists(const std::string &relative) const {
  return std::filesystem::exists(Native(relative));
}

std::string FileSystemFixture::ReadAll(const char *path) {
  zt_file_t *file = ZTFileSystem::OpenFile(path, "r");
  if (!file) return "<null>";
  // The buffer is sized from the size recorded at open, then trimmed to the bytes actually read.
  std::string content(size_t(file->size), '\0');
  uint32_t n = ZTFileSystem::ReadFile(content.data(), uint32_t(content.size()), file);
  content.resize(n);
  ZTFileSystem::CloseFile(file);
  return content;
}

bool FileSystemFixture::WriteAll(const char *path, const std::string &content, const char *mode) {
  zt_file_t *file = ZTFileSystem::OpenFile(path, mode);
  if (!file) return false;
  // Succeeds only if WriteFile reports every byte written.
  bool ok = ZTFileSystem::WriteFile(content.data(), uint32_t(content.size()), file) == content.size();
  ZTFileSystem::CloseFile(file);
  return ok;
}

int FileSystemFixture::ReportCount(const std::string &text) {
  int count = 0;
  // Each matching history line counts once, as a substring match.
  for (const std::string &line : HistoryTexts())
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

bool FileSystemFixture::Reported(const std::string &text) { return ReportCount(text) > 0; }

}  // namespace ZTTest

#include "filesystem/file_system.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "filesystem/http_system.h"
#include "filesystem/memory_system.h"
#include "filesystem/mount_system.h"
#include "filesystem/native_system.h"
#include "filesystem/platform.h"
#include "threading/named_mutex.h"

namespace ZTFileSystem {
namespace {

using ZTThreading::MutexHold;

// These are warning thresholds only: AddSearchPath and OpenFile report when a list grows past
// them, but nothing is refused.
constexpr int kSearchPathWarning = 127;
constexpr int kOpenFilesWarning = 15;

// Indexed by SchemeIndex. Entries point into the owners below, or at a system passed to SetSystem,
// which is not owned here. Every entry is null before CreateFileSystems and after
// DestroyFileSystems.
System *g_systems[SCHEME_COUNT] = {};
std::unique_ptr<NativeSystem> g_native;
std::unique_ptr<MountSystem> g_mount;
std::unique_ptr<MemorySystem> g_memory;
std::unique_ptr<HTTPSystem> g_http;
// Normalized folder; when it is empty, InitializeBaseDirectories reports failure and
// SetUserDirectories creates no folders.
std::string g_application_data;

// Set during start-up and shutdown, read from any thread.
std::atomic<bool> g_resource_writing{false};
// While false, every OpenFile is exempt: an unknown mode is not reported and the handle is not
// tracked.
std::atomic<bool> g_engine_initialised{false};
// Cleared whenever the save base moves, so the next successful MountFileSystem creates that base
// once.
std::atomic<bool> g_save_base_created{false};

// Order is priority, with index 0 searched first; each entry ends in '/' and appears only once.
std::vector<std::string> g_search_paths;  // engine lock "UNKNOWN" (file system)
// Handles opened after engine start and not yet closed; DestroyFileSystems closes whatever is left
// here.
std::vector<zt_file_t *> g_open_files;    // engine lock "CORE_VARIABLE"

std::mutex g_manifest_mutex;
ManifestLoader g_manifest_loader = nullptr;
void (*g_before_file_dialog)() = nullptr;
// Front is the most recently loaded manifest; a path is never listed twice.
std::vector<std::string> g_manifests;

// Turns null into "" so the printf-style popups never receive a null %s.
const char *Text(const char *path) { return path ? path : ""; }

void ReportInvalid(const char *operation, const char *path) {
  ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "File System %s: path '%s' is invalid, see IsPathValid() for more info.",
                          operation, Text(path));
}

bool HasSuffixSlash(const std::string &text) { return !text.empty() && text.back() == '/'; }

// The native path of a path with a scheme, or of a search path entry.
std::string NativeOf(const char *path, SchemeIndex index) { return ConvertPathToNativePath(path, index); }

// Stops at one character, so "/" stays "/" instead of becoming empty; "a//" becomes "a".
std::string WithoutTrailingSlash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool ResourceWriteRefused(SchemeIndex index) { return index == SCHEME_RES && !g_resource_writing; }

bool IsListingScheme(SchemeIndex index) {
  return index == SCHEME_RES || index == SCHEME_CACHE || index == SCHEME_DOCS || index == SCHEME_PROJECT ||
         index == SCHEME_UGC || index == SCHEME_RELATIVE;
}

// Either text anywhere in the path counts, including in a folder name, and makes the open exempt
// from mode warnings and tracking.
bool IsLogFilePath(const char *path) { return strstr(path, "zenta-") || strstr(path, ".log"); }

}  // namespace

// ---- start-up and shutdown ----

std::string ResourceDirectoryFor(const std::string &executable) {
  const std::string path = NormalizeNativePath(executable);
  const size_t slash = path.rfind('/');
  // A bare file name has no directory part, so the working directory "." is used.
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Example: "C:/Games/run.EXE" gives directory "C:/Games" and name "run", so the candidate is
  // "C:/Games/run_Data". The suffix check ignores case, and a name that is exactly ".exe" keeps
  // it.
  if (name.size() > 4 && LowerAscii(name.substr(name.size() - 4)) == ".exe") name.resize(name.size() - 4);
  const std::string data = directory + "/" + name + "_Data";
  // The _Data folder is chosen only when prog.xml is a regular file there; otherwise the
  // executable's own directory is used.
  return Native::IsRegularFile(data + "/prog.xml") ? data : directory;
}

bool InitializeBaseDirectories(const std::string &executable) {
  // Reset first so a second start-up does not inherit base directories from the previous one.
  ResetBaseDirectories();
  const std::string documents = Native::DocumentsFolder();
  const std::string resources = ResourceDirectoryFor(executable.empty() ? Native::ExecutablePath() : executable);
  SetBaseDirectory(SCHEME_RES, resources);
  // Run from a checkout (the engine's header one level up), project:// is the
  // checkout itself.
  const bool in_checkout = Native::IsRegularFile(resources + "/../src/include/zenta.h");
  // resources + "/.." is the folder above the resource directory.
  SetBaseDirectory(SCHEME_PROJECT, in_checkout ? resources + "/.." : resources);
  SetBaseDirectory(SCHEME_DOCS, documents);
  g_application_data = NormalizeNativePath(Native::ApplicationDataFolder());
  SetBaseDirectory(SCHEME_HTTP, "http://");
  // Every base is set before this check, so a false result still leaves res, project, docs and
  // http configured.
  return !g_application_data.empty();
}

bool CreateFileSystems() {
  g_native = std::make_unique<NativeSystem>();
  // The mount system keeps a raw pointer to g_native, which is why DestroyFileSystems resets
  // g_mount before g_native.
  g_mount = std::make_unique<MountSystem>(g_native.get());
  g_memory = std::make_unique<MemorySystem>();
  for (SchemeIndex index :
       {SCHEME_RES, SCHEME_CACHE, SCHEME_DOCS, SCHEME_LOGS, SCHEME_PROJECT, SCHEME_USER, SCHEME_UGC})
    g_systems[index] = g_native.get();
  g_systems[SCHEME_SAVE] = g_mount.get();
  g_systems[SCHEME_MEM] = g_memory.get();
  g_http = std::make_unique<HTTPSystem>();
  g_systems[SCHEME_HTTP] = g_http.get();
  g_resource_writing = true;
  g_save_base_created = false;
  return true;
}

namespace {
// One folder level: separators, drive colons and "." or ".." cannot steer the
// user's folders outside the application data folder, nor a device name
// into a device.
std::string FolderLevel(std::string name) {
  // Every separator, colon, wildcard, quote, pipe or control character becomes '_'; for example
  // "My:Game" becomes "My_Game".
  for (char &c : name)
    if (strchr("/\\:*?\"<>|", c) || (unsigned char)c < 32) c = '_';
  // A device name would make every user:// path open the device.
  if (name.empty() || name == "." || name == ".." || IsDeviceName(name.c_str(), name.size())) name = "_" + name;
  return name;
}
}  // namespace

void SetUserDirectories(const std::string &developer_name, const std::string &program_name) {
  const std::string developer_folder = FolderLevel(developer_name), program_folder = FolderLevel(program_name);
  const std::string user = g_application_data + "/" + developer_folder + "/" + program_folder;
  // Folders are created only when the application data folder is known, but the user base is
  // switched either way.
  if (!g_application_data.empty()) {
    // The developer folder is created before the program folder inside it, building the chain from
    // the outside in.
    Native::CreateOneDirectory(g_application_data + "/" + developer_folder, true);
    Native::CreateOneDirectory(user, true);
  }
  SwitchUserDirectories(user);
}

void SwitchUserDirectories(const std::string &user) {
  // Documents fall back into the user folder when the system has none; that
  // fallback moves with it.
  const std::string &documents = BaseDirectory(SCHEME_DOCS);
  // Must be computed before the user base changes, because it compares against the old
  // "<user>/documents". A docs base that was the old fallback, or an empty one, counts as the
  // fallback and moves with the user base.
  const bool documents_fallback = documents.empty() || (!BaseDirectory(SCHEME_USER).empty() &&
                                                        documents == BaseDirectory(SCHEME_USER) + "/documents");
  SetBaseDirectory(SCHEME_USER, user);
  SetBaseDirectory(SCHEME_CACHE, BaseDirectory(SCHEME_USER) + "/cache");
  if (documents_fallback) SetBaseDirectory(SCHEME_DOCS, BaseDirectory(SCHEME_USER) + "/documents");
  SetBaseDirectory(SCHEME_LOGS, BaseDirectory(SCHEME_USER) + "/logs");
  SetBaseDirectory(SCHEME_SAVE, BaseDirectory(SCHEME_USER) + "/save");
  g_save_base_created = false;
  // These resolve through the bases set just above, so they create the folders under the new user
  // base.
  CreateDirectory("user://cache");
  CreateDirectory("user://logs");
  if (documents_fallback) CreateDirectory("user://documents");
}

void DestroyFileSystems() {
  {
    // Each lock is released before the next is taken: open files, then search paths, then
    // manifests.
    MutexHold hold(ZTThreading::LOCK_CORE_VARIABLE);
    for (zt_file_t *file : g_open_files) {
      auto *implementation = static_cast<File *>(file->implementation);
      // The files are closed through their schemes' systems, so this loop must run before the
      // table is cleared below.
      if (System *system = SystemFor(implementation->scheme)) system->Close(implementation);
      free(file->path);
      delete file;
    }
    g_open_files.clear();
  }
  {
    MutexHold hold(ZTThreading::LOCK_UNKNOWN_FILE_SYSTEM);
    g_search_paths.clear();
  }
  {
    std::lock_guard<std::mutex> lock(g_manifest_mutex);
    g_manifests.clear();
  }
  // The table is cleared before the owners are reset, so SystemFor returns null rather than a
  // destroyed system.
  for (System *&system : g_systems) system = nullptr;
  g_mount.reset();
  g_memory.reset();
  g_http.reset();
  g_native.reset();
  g_resource_writing = false;
  g_engine_initialised = false;
}

void SetEngineInitialised(bool initialised) { g_engine_initialised = initialised; }
void AllowResourceWriting(bool allowed) { g_resource_writing = allowed; }

// An out-of-range index, including a negative one, gives null instead of reading outside the
// table.
System *SystemFor(SchemeIndex index) { return index >= 0 && index < SCHEME_COUNT ? g_systems[index] : nullptr; }
void SetSystem(SchemeIndex index, System *system) {
  if (index >= 0 && index < SCHEME_COUNT) g_systems[index] = system;
}

void SetManifestLoader(ManifestLoader loader) { g_manifest_loader = loader; }
void SetBeforeFileDialog(void (*clear_input_states)()) { g_before_file_dialog = clear_input_states; }
// Returns a copy, so the caller can iterate without holding the mutex.
std::vector<std::string> Manifests() {
  std::lock_guard<std::mutex> lock(g_manifest_mutex);
  return g_manifests;
}

// ---- search paths ----

bool ResolveRelativePath(const char *relative, std::string &native, SchemeIndex &index) {
  // The lock is held for the whole scan, so the list cannot change partway through.
  MutexHold hold(ZTThreading::LOCK_UNKNOWN_FILE_SYSTEM);
  for (const std::string &search_path : g_search_paths) {
    const SchemeIndex scheme = SchemeIndexOf(search_path.c_str());
    System *system = SystemFor(scheme);
    if (!system) continue;
    // The search path's native base plus the relative text. This relies on every entry ending in
    // '/', which AddSearchPath guarantees.
    std::string candidate = NativeOf(search_path.c_str(), scheme) + relative;
    // The first search path in priority order wins, and index becomes that entry's real scheme for
    // the caller.
    if (system->Exists(scheme, candidate)) {
      native = std::move(candidate);
      index = scheme;
      return true;
    }
  }
  return false;
}

void AddSearchPath(const char *path, bool high_priority) {
  // IsPathValid is called with different arguments here than in OpenFile.
  if (!IsPathValid(path, true, true)) return ReportInvalid("AddSearchPath", path);
  const SchemeIndex index = SchemeIndexOf(path);
  if (index != SCHEME_RES && index != SCHEME_DOCS && index != SCHEME_UGC) {
    ZTPopup::ShowErrorPopup(
        ZT_LOG_WARNING,
        "File System AddSearchPath: path prefix is invalid in path '%s', see AddSearchPath() for more info.", path);
    return;
  }
  std::string search_path = path;
  if (!HasSuffixSlash(search_path)) search_path += '/';
  ZT_PRINT("Adding search path '%s'...", search_path.c_str());
  {
    MutexHold hold(ZTThreading::LOCK_UNKNOWN_FILE_SYSTEM);
    auto &list = g_search_paths;
    // Re-adding an existing entry moves it: it is removed, then inserted at the front or the back.
    list.erase(std::remove(list.begin(), list.end(), search_path), list.end());
    if (high_priority)
      list.insert(list.begin(), search_path);
    else
      list.push_back(search_path);
    // Reports from 128 entries on; the entry is still added.
    if (list.size() > size_t(kSearchPathWarning))
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "File System AddSearchPath: search path array contains %i paths.",
                              int(list.size()));
    for (size_t i = 0; i < list.size(); ++i) ZT_PRINT("Search path priority #%i: '%s'.", int(i + 1), list[i].c_str());
  }
  // The manifest steps run after the lock is released, so the loader runs without holding the
  // search path lock.
  const std::string manifest = ManifestPathFor(search_path);
  if (manifest.empty() || !FileExists(manifest.c_str())) return;
  {
    std::lock_guard<std::mutex> lock(g_manifest_mutex);
    // A manifest that is already loaded is neither loaded again nor listed twice.
    if (std::find(g_manifests.begin(), g_manifests.end(), manifest) != g_manifests.end()) return;
  }
  // With no loader, or a loader that answers false, the manifest stays unlisted and is tried again
  // the next time this search path is added.
  if (!g_manifest_loader || !g_manifest_loader(manifest.c_str())) return;
  {
    std::lock_guard<std::mutex> lock(g_manifest_mutex);
    // Inserted at the front so Manifests() returns the most recent first.
    g_manifests.insert(g_manifests.begin(), manifest);
  }
  ZT_PRINT("Added manifest '%s'.", manifest.c_str());
}

void RemoveSearchPath(const char *path) {
  // A null path is ignored silently, and the path is not validated; any other string is just
  // compared against the list.
  if (!path) return;
  std::string search_path = path;
  if (!HasSuffixSlash(search_path)) search_path += '/';
  MutexHold hold(ZTThreading::LOCK_UNKNOWN_FILE_SYSTEM);
  auto found = std::find(g_search_paths.begin(), g_search_paths.end(), search_path);
  if (found == g_search_paths.end()) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "File System RemoveSearchPath: path '%s' was not found in search paths.",
                            path);
    return;
  }
  // The position is 1-based, matching the priority numbers AddSearchPath prints.
  const int position = int(found - g_search_paths.begin()) + 1;
  g_search_paths.erase(found);
  ZT_PRINT("Removed search path #%i: '%s'.", position, search_path.c_str());
}

bool SearchPathExists(const char *path) {
  if (!path) return false;
  std::string search_path = path;
  if (!HasSuffixSlash(search_path)) search_path += '/';
  MutexHold hold(ZTThreading::LOCK_UNKNOWN_FILE_SYSTEM);
  return std::find(g_search_paths.begin(), g_search_paths.end(), search_path) != g_search_paths.end();
}

std::vector<std::string> GetSearchPaths() {
  MutexHold hold(ZTThreading::LOCK_UNKNOWN_FILE_SYSTEM);
  return g_search_paths;
}

// ---- files ----

zt_file_t *OpenFile(const char *path, const char *mode) {
  if (!IsPathValid(path, false, false)) {
    ReportInvalid("OpenFile", path);
    return nullptr;
  }
  // Exempt handles are never added to g_open_files. DestroyFileSystems will not close them and
  // OpenFileCount does not count them, so their owners must call CloseFile.
  const bool exempt = IsLogFilePath(path) || !g_engine_initialised;
  // Only the first character decides: "rb", "r+" and "read" all open for reading. A null or empty
  // mode is treated as invalid.
  const char first = mode ? mode[0] : 0;
  OpenMode open_mode;
  switch (first) {
    case 'a': open_mode = MODE_APPEND; break;
    case 'r': open_mode = MODE_READ; break;
    case 'w': open_mode = MODE_WRITE; break;
    default:
      // Without a known mode nothing is opened; only engine-time calls are told.
      if (!exempt)
        ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "File System OpenFile: mode is invalid, see OpenFile() for more info.");
      return nullptr;
  }
  SchemeIndex index = SchemeIndexOf(path);
  std::string native;
  if (index == SCHEME_RELATIVE) {
    // A relative path opens only when some search path already holds the file, even in write or
    // append mode.
    if (!ResolveRelativePath(path, native, index)) return nullptr;
  } else {
    native = NativeOf(path, index);
  }
  if (open_mode != MODE_READ && ResourceWriteRefused(index)) return nullptr;
  System *system = SystemFor(index);
  if (!system) return nullptr;
  File *implementation = system->Open(index, native, open_mode);
  if (!implementation) return nullptr;
  // Records the scheme so that CloseFile and DestroyFileSystems reach the System that must close
  // this File.
  implementation->scheme = index;
  // The path is copied with strdup and freed in CloseFile or DestroyFileSystems. The size is the
  // one the System reported when the file was opened.
  auto *file = new zt_file_t{strdup(path), implementation->size, implementation};
  if (!exempt) {
    MutexHold hold(ZTThreading::LOCK_CORE_VARIABLE);
    g_open_files.push_back(file);
    // Reports when a 16th file is opened, and on each open after that while the count stays above
    // 15.
    if (g_open_files.size() > size_t(kOpenFilesWarning))
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                              "File System OpenFile: %i files are open at the same time, last file opened is '%s'.",
                              int(g_open_files.size()), path);
  }
  return file;
}

void CloseFile(zt_file_t *file) {
  // A handle without an implementation is returned as is, without being freed.
  if (!file || !file->implementation) return;
  {
    MutexHold hold(ZTThreading::LOCK_CORE_VARIABLE);
    // Removing an untracked (exempt) handle finds nothing here and does no harm.
    g_open_files.erase(std::remove(g_open_files.begin(), g_open_files.end(), file), g_open_files.end());
  }
  auto *implementation = static_cast<File *>(file->implementation);
  // When the scheme has no system, for example after shutdown cleared the table, the File is
  // deleted directly.
  if (System *system = SystemFor(implementation->scheme))
    system->Close(implementation);
  else
    delete implementation;
  free(file->path);
  delete file;
}

bool FlushFile(zt_file_t *file) {
  // A null handle and a failed flush both give false.
  return file && file->implementation && static_cast<File *>(file->implementation)->Flush();
}

int64_t GetFilePosition(zt_file_t *file) {
  // A null handle gives 0, the same value as the start of a file.
  return file && file->implementation ? static_cast<File *>(file->implementation)->Position() : 0;
}

uint32_t ReadFile(void *buffer, uint32_t bytes, zt_file_t *file) {
  if (!buffer || !file || !file->implementation) return 0;
  // 0 means either a null argument or that nothing was read.
  return static_cast<File *>(file->implementation)->Read(buffer, bytes);
}

uint32_t WriteFile(const void *buffer, uint32_t bytes, zt_file_t *file) {
  if (!buffer || !file || !file->implementation) return 0;
  return static_cast<File *>(file->implementation)->Write(buffer, bytes);
}

void SeekFile(zt_file_t *file, int64_t distance, int origin) {
  // A null handle is ignored; distance and origin go to the File unchanged.
  if (file && file->implementation) static_cast<File *>(file->implementation)->Seek(distance, origin);
}

SaveResult SaveWholeFile(const char *path, const void *bytes, size_t size) {
  if (!IsPathValid(path, false, false)) {
    ReportInvalid("SaveWholeFile", path);
    return SaveResult::OpenFailed;
  }
  SchemeIndex index = SchemeIndexOf(path);
  std::string native;
  if (index == SCHEME_RELATIVE) {
    if (!ResolveRelativePath(path, native, index)) return SaveResult::OpenFailed;
  } else {
    native = NativeOf(path, index);
  }
  if (ResourceWriteRefused(index)) return SaveResult::OpenFailed;
  System *system = SystemFor(index);
  // How the bytes reach their target is up to the scheme's System.
  return system ? system->SaveWhole(index, native, bytes, size) : SaveResult::OpenFailed;
}

std::vector<std::string> OpenFilePaths() {
  MutexHold hold(ZTThreading::LOCK_CORE_VARIABLE);
  std::vector<std::string> paths;
  // Copies the paths while the lock is held; exempt handles are not included.
  for (zt_file_t *file : g_open_files) paths.push_back(file->path);
  return paths;
}

int OpenFileCount() {
  MutexHold hold(ZTThreading::LOCK_CORE_VARIABLE);
  return int(g_open_files.size());
}

// ---- directories and files by path ----

namespace {

// A path with a scheme whose system exists, and its native form. Reports
// invalid paths with the operation's name.
System *ForWriting(const char *operation, const char *path, SchemeIndex &index, std::string &native) {
  if (!IsPathValid(path, true, false)) {
    ReportInvalid(operation, path);
    return nullptr;
  }
  // Unlike OpenFile, a relative path is not looked up in the search paths here.
  index = SchemeIndexOf(path);
  // On a refusal, or when the scheme has no system, native is left unchanged and null is returned.
  if (ResourceWriteRefused(index)) return nullptr;
  System *system = SystemFor(index);
  if (system) native = NativeOf(path, index);
  return system;
}

}  // namespace

bool CreateDirectory(const char *path) {
  SchemeIndex index;
  std::string native;
  System *system = ForWriting("CreateDirectory", path, index, native);
  return system && system->CreateDir(index, WithoutTrailingSlash(native));
}

bool DeleteDirectory(const char *path, bool delete_contents) {
  // Only empty directories may be deleted: a request to delete contents fails with a warning
  // before the path is even checked.
  if (delete_contents) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                            "File System DeleteDirectory: deleting directory '%s' with existing files is not allowed.",
                            Text(path));
    return false;
  }
  SchemeIndex index;
  std::string native;
  System *system = ForWriting("DeleteDirectory", path, index, native);
  return system && system->DeleteDir(index, WithoutTrailingSlash(native), false);
}

bool DeleteFile(const char *path) {
  SchemeIndex index;
  std::string native;
  System *system = ForWriting("DeleteFile", path, index, native);
  return system && system->RemoveFile(index, native);
}

bool FileExists(const char *path) {
  // A null, empty or invalid path answers false without a popup, unlike most operations here.
  if (!path || !*path || !IsPathValid(path, false, false)) return false;
  SchemeIndex index = SchemeIndexOf(path);
  std::string native;
  // For a relative path, existence means that some search path holds it.
  if (index == SCHEME_RELATIVE) return ResolveRelativePath(path, native, index);
  System *system = SystemFor(index);
  return system && system->Exists(index, NativeOf(path, index));
}

std::vector<std::string> FindFileInstances(const char *relative_path) {
  std::vector<std::string> found;
  if (!IsPathValid(relative_path, false, false)) {
    ReportInvalid("FindFileInstances", relative_path);
    return found;
  }
  // Only bare relative paths are searched; a path with a scheme gives an empty list without a
  // warning.
  if (SchemeIndexOf(relative_path) != SCHEME_RELATIVE) return found;
  MutexHold hold(ZTThreading::LOCK_UNKNOWN_FILE_SYSTEM);
  for (const std::string &search_path : g_search_paths) {
    const SchemeIndex scheme = SchemeIndexOf(search_path.c_str());
    System *system = SystemFor(scheme);
    if (system && system->Exists(scheme, NativeOf(search_path.c_str(), scheme) + relative_path))
      found.push_back(search_path + relative_path);
  }
  return found;
}

std::vector<std::string> FindFiles(const char *directory, const char *wildcards, int flags) {
  std::vector<std::string> results;
  const char *dir = Text(directory);
  // A null or empty directory skips the validity check.
  if (*dir && !IsPathValid(dir, false, true)) {
    ReportInvalid("FindFiles", dir);
    return results;
  }
  // With no wildcards the result is empty, and no warning is shown.
  if (!wildcards || !*wildcards) return results;
  const SchemeIndex index = SchemeIndexOf(dir);
  if (!IsListingScheme(index)) {
    ZTPopup::ShowErrorPopup(
        ZT_LOG_WARNING, "File System FindFiles: path prefix is invalid in path '%s', see FindFiles() for more info.",
        dir);
    return results;
  }
  if (!AreWildcardsValid(wildcards)) {
    ZTPopup::ShowErrorPopup(
        ZT_LOG_WARNING, "File System FindFiles: wildcards (%s) are invalid, see FindFiles() for more info.", wildcards);
    return results;
  }
  const std::vector<std::string> patterns = SplitWildcards(wildcards);
  if (patterns.empty()) return results;
  std::string relative_dir = RelativePart(dir);
  // The directory part is made to end in '/', so that the prefix plus the directory join into a
  // usable folder path.
  if (!relative_dir.empty() && !HasSuffixSlash(relative_dir)) relative_dir += '/';

  if (index == SCHEME_RES || index == SCHEME_CACHE || index == SCHEME_DOCS) {
    System *system = SystemFor(index);
    if (!system) return results;
    const std::string virtual_dir = SchemePrefix(index) + relative_dir;
    system->FindFiles(index, virtual_dir, NativeOf(virtual_dir.c_str(), index), patterns, flags, results);
  } else if (index == SCHEME_RELATIVE) {
    MutexHold hold(ZTThreading::LOCK_UNKNOWN_FILE_SYSTEM);
    for (const std::string &search_path : g_search_paths) {
      const SchemeIndex scheme = SchemeIndexOf(search_path.c_str());
      if (search_path == "res://" || (scheme != SCHEME_RES && scheme != SCHEME_CACHE && scheme != SCHEME_DOCS))
        continue;
      System *system = SystemFor(scheme);
      if (!system) continue;
      const std::string virtual_dir = search_path + relative_dir;
      system->FindFiles(scheme, virtual_dir, NativeOf(virtual_dir.c_str(), scheme), patterns, flags, results);
    }
  }
  // project:// and ugc:// pass the checks but list nothing on this platform.
  return results;
}

bool GetFileInfo(const char *path, zt_file_info_t *information) {
  if (!IsPathValid(path, false, false)) {
    ReportInvalid("GetFileInfo", path);
    return false;
  }
  // The null check comes after validation, so an invalid path is still reported even without an
  // output struct.
  if (!information) return false;
  SchemeIndex index = SchemeIndexOf(path);
  if (!IsListingScheme(index)) {
    ZTPopup::ShowErrorPopup(
        ZT_LOG_WARNING,
        "File System GetFileInfo: path prefix is invalid in path '%s', see GetFileInfo() for more info.", path);
    return false;
  }
  std::string native;
  if (index == SCHEME_RELATIVE) {
    // A relative path resolves the way it does in OpenFile; a file found in no search path gives
    // false.
    if (!ResolveRelativePath(path, native, index)) return false;
  } else {
    native = NativeOf(path, index);
  }
  System *system = SystemFor(index);
  return system && system->GetFileInfo(index, native, information);
}

// The one-argument form checks paths the same way OpenFile does.
bool IsPathValid(const char *path) { return IsPathValid(path, false, false); }

bool IsFileSystemMounted(const char *) { return false; }

bool MountFileSystem(const char *name, int flag) {
  // Only "save" with a flag from 0 to 3 passes this check; flags 1 to 3 then fail below, so only 0
  // can mount.
  if (!name || strcmp(name, "save") != 0 || flag < 0 || flag > 3) return false;
  System *system = SystemFor(SCHEME_SAVE);
  // Mounting a save system that is already mounted fails.
  if (!system || flag != 0 || system->IsMounted() || !system->Mount(0)) return false;
  // If creating the base fails, the mount still succeeds and the next mount tries again.
  if (!g_save_base_created) g_save_base_created = system->CreateBaseDir(SCHEME_SAVE);
  return true;
}

void UnmountFileSystem(const char *name, int flag) {
  if (!name || strcmp(name, "save") != 0) return;
  // The flag is passed to Unmount unchecked.
  if (System *system = SystemFor(SCHEME_SAVE)) system->Unmount(flag);
}

namespace {
// The shell and the dialog take native paths: a scheme without a folder on
// the disk (mem://, http://, or one whose base is unknown) would hand them a
// bare name, which the shell looks up in the working directory and the path.
bool RefusedWithoutNativeBase(const char *operation, const char *path) {
  const SchemeIndex index = SchemeIndexOf(path);
  // Only a scheme with a native folder and a known base passes this check.
  if (IsNativeScheme(index) && !BaseDirectory(index).empty()) return false;
  ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "File System %s: path '%s' has no folder on the disk.", operation, path);
  return true;
}
}  // namespace

bool OpenPath(const char *path) {
  if (!IsPathValid(path, true, false)) {
    ReportInvalid("OpenPath", path);
    return false;
  }
  if (RefusedWithoutNativeBase("OpenPath", path)) return false;
  return Native::OpenWithShell(NativeOf(path, SchemeIndexOf(path)));
}

const char *ShowNativeFileSelectDialog(const char *directory, const char *filter, int flags) {
  // The returned pointer stays valid only until the next call, and every caller shares the same
  // buffer.
  static std::string result;  // valid until the next call
  std::string initial;
  if (directory && *directory) {
    if (!IsPathValid(directory, true, true)) {
      ReportInvalid("ShowNativeFileSelectDialog", directory);
      return nullptr;
    }
    if (RefusedWithoutNativeBase("ShowNativeFileSelectDialog", directory)) return nullptr;
    initial = NativeOf(directory, SchemeIndexOf(directory));
  }
  // The hook runs only after the directory checks pass, so a refused call leaves input states
  // alone.
  if (g_before_file_dialog) g_before_file_dialog();
  const std::string chosen = Native::FileSelectDialog(initial, Text(filter), (flags & ZT_FILE_DIALOG_SAVE) != 0);
  // An empty choice gives null, so the caller cannot tell a cancelled dialog from a failed one.
  if (chosen.empty()) return nullptr;
  // The chosen native path is converted back to a virtual path for the program.
  result = NativeToVirtualPath(chosen);
  return result.c_str();
}

zt_string_list_t MakeStringList(const std::vector<std::string> &texts) {
  zt_string_list_t list{nullptr, 0};
  // count + 1 zeroed slots leave a null pointer after the last string. If allocation fails, items
  // is null and count is 0.
  list.items = static_cast<char **>(calloc(texts.size() + 1, sizeof(char *)));
  if (!list.items) return list;
  for (const std::string &text : texts) list.items[list.count++] = strdup(text.c_str());
  return list;
}

}  // namespace ZTFileSystem

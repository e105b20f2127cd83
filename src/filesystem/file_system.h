// The file system API: virtual paths resolved to the file system of their
// scheme, the search path list, and the list of open files. The program
// reaches it through zt->file_system; engine code calls these directly.
#pragma once
#include <string>
#include <vector>

#include "filesystem/system.h"
#include "filesystem/virtual_path.h"
#include "zenta.h"

namespace ZTFileSystem {

const zt_file_system_api_t *FileSystemApi();

// Start-up: the base directories of everything but the user's folders (they
// need the program's identity), then the file systems of every scheme.
// `executable` is the running executable's path ("" asks the system).
// False when the application data folder is missing (the caller reports
// "File System: failed to initialize one or more critical base paths.").
bool InitializeBaseDirectories(const std::string &executable = "");
bool CreateFileSystems();
// Once the program's identity is known: the user base ("<appdata>/<developer
// folder>/<program folder>", created as a chain), cache, docs (when the
// documents folder is unknown), logs and save, and their directories.
void SetUserDirectories(const std::string &developer_name, const std::string &program_name);
// Moves the user base (and cache, logs, save and a documents fallback with
// it) to an existing native directory. Files already open stay where they are.
void SwitchUserDirectories(const std::string &user);
void DestroyFileSystems();  // at shutdown, with every file system

// The resource directory for an executable: "<dir>/<name>_Data" when it holds
// prog.xml, else the executable's own directory.
std::string ResourceDirectoryFor(const std::string &executable);

// Open files made before this point are neither checked for their mode nor
// listed (the log file and start-up reads).
void SetEngineInitialised(bool initialised);
void AllowResourceWriting(bool allowed);

System *SystemFor(SchemeIndex index);
void SetSystem(SchemeIndex index, System *system);  // tests: replaces the scheme's system (not owned)

// Search path manifests are databases of the data manager. The loader opens
// one (GetDatabase) and answers whether it holds at least one array.
using ManifestLoader = bool (*)(const char *path);
void SetManifestLoader(ManifestLoader loader);
std::vector<std::string> Manifests();  // most recent first

// Called before the native file dialog is shown: the input back end clears
// every key and gamepad button state, so nothing stays held while the modal
// dialog runs.
void SetBeforeFileDialog(void (*clear_input_states)());

// The API operations (slot order of zt_file_system_api_t).
void AddSearchPath(const char *path, bool high_priority);
void CloseFile(zt_file_t *file);
bool CreateDirectory(const char *path);
bool DeleteDirectory(const char *path, bool delete_contents);
bool DeleteFile(const char *path);
std::vector<std::string> FindFileInstances(const char *relative_path);
std::vector<std::string> FindFiles(const char *directory, const char *wildcards, int flags);
bool FileExists(const char *path);
bool FlushFile(zt_file_t *file);
bool GetFileInfo(const char *path, zt_file_info_t *information);
int64_t GetFilePosition(zt_file_t *file);
std::vector<std::string> GetSearchPaths();
bool IsPathValid(const char *path);
bool IsFileSystemMounted(const char *name);
bool MountFileSystem(const char *name, int flag);
zt_file_t *OpenFile(const char *path, const char *mode);
bool OpenPath(const char *path);
uint32_t ReadFile(void *buffer, uint32_t bytes, zt_file_t *file);
void RemoveSearchPath(const char *path);
bool SearchPathExists(const char *path);
void SeekFile(zt_file_t *file, int64_t distance, int origin);
const char *ShowNativeFileSelectDialog(const char *directory, const char *filter, int flags);
void UnmountFileSystem(const char *name, int flag);
uint32_t WriteFile(const void *buffer, uint32_t bytes, zt_file_t *file);

// Engine code: writes a whole file the way its scheme's system saves (on the
// disk through a temporary file that replaces the target, see atomic_save.h;
// in memory systems directly). OpenFailed also for an invalid path.
SaveResult SaveWholeFile(const char *path, const void *bytes, size_t size);

// Resolves a bare relative path through the search paths: the native path
// and scheme index of the first search path holding it.
bool ResolveRelativePath(const char *relative, std::string &native, SchemeIndex &index);

std::vector<std::string> OpenFilePaths();  // under "CORE_VARIABLE"
int OpenFileCount();

// Engine-owned list copies for the program (free with FreeStringList).
zt_string_list_t MakeStringList(const std::vector<std::string> &texts);

}  // namespace ZTFileSystem

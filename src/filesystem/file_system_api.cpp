// zt->file_system: the program's entry points, in slot order. They translate
// between the C interface (int flags, engine-owned lists) and the engine's
// own operations.
#include "filesystem/file_system.h"

namespace ZTFileSystem {
namespace {

// Any nonzero int counts as true.
void ApiAddSearchPath(const char *path, int high_priority) { AddSearchPath(path, high_priority != 0); }
// The bool results become 1 or 0 for the C interface.
int ApiCreateDirectory(const char *path) { return CreateDirectory(path); }
int ApiDeleteDirectory(const char *path, int delete_contents) { return DeleteDirectory(path, delete_contents != 0); }
int ApiDeleteFile(const char *path) { return DeleteFile(path); }
// Each list is allocated by the engine through MakeStringList, and the program releases it with
// FreeStringList.
zt_string_list_t ApiFindFileInstances(const char *path) { return MakeStringList(FindFileInstances(path)); }
zt_string_list_t ApiFindFiles(const char *directory, const char *wildcards, int flags) {
  return MakeStringList(FindFiles(directory, wildcards, flags));
}
int ApiFileExists(const char *path) { return FileExists(path); }
int ApiFlushFile(zt_file_t *file) { return FlushFile(file); }
int ApiGetFileInfo(const char *path, zt_file_info_t *information) { return GetFileInfo(path, information); }
zt_string_list_t ApiGetSearchPaths() { return MakeStringList(GetSearchPaths()); }
// The one-argument check, with the same flags OpenFile uses.
int ApiIsPathValid(const char *path) { return IsPathValid(path); }
int ApiIsFileSystemMounted(const char *name) { return IsFileSystemMounted(name); }
int ApiMountFileSystem(const char *name, int flag) { return MountFileSystem(name, flag); }
int ApiOpenPath(const char *path) { return OpenPath(path); }
int ApiSearchPathExists(const char *path) { return SearchPathExists(path); }

// Slots by name: the compiler checks their order against the header.
const zt_file_system_api_t kTable = {
    .AddSearchPath = ApiAddSearchPath,
    .CloseFile = CloseFile,
    .CreateDirectory = ApiCreateDirectory,
    .DeleteDirectory = ApiDeleteDirectory,
    .DeleteFile = ApiDeleteFile,
    .FindFileInstances = ApiFindFileInstances,
    .FindFiles = ApiFindFiles,
    .FileExists = ApiFileExists,
    .FlushFile = ApiFlushFile,
    .GetFileInfo = ApiGetFileInfo,
    .GetFilePosition = GetFilePosition,
    .GetSearchPaths = ApiGetSearchPaths,
    .IsPathValid = ApiIsPathValid,
    .IsFileSystemMounted = ApiIsFileSystemMounted,
    .MountFileSystem = ApiMountFileSystem,
    .OpenFile = OpenFile,
    .OpenPath = ApiOpenPath,
    .ReadFile = ReadFile,
    .RemoveSearchPath = RemoveSearchPath,
    .SearchPathExists = ApiSearchPathExists,
    .SeekFile = SeekFile,
    .ShowNativeFileSelectDialog = ShowNativeFileSelectDialog,
    .UnmountFileSystem = UnmountFileSystem,
    .WriteFile = WriteFile,
};

}  // namespace

// Points at a table with static storage, so callers may keep the pointer for the whole run.
// Operations whose C signatures already match, such as OpenFile, ReadFile and SeekFile, sit in the
// table directly without wrappers.
const zt_file_system_api_t *FileSystemApi() { return &kTable; }

}  // namespace ZTFileSystem

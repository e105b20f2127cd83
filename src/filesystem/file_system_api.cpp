// zt->file_system: the program's entry points, in slot order. They translate
// between the C interface (int flags, engine-owned lists) and the engine's
// own operations.
#include "filesystem/file_system.h"

namespace ZTFileSystem {
namespace {

void ApiAddSearchPath(const char *path, int high_priority) { AddSearchPath(path, high_priority != 0); }
int ApiCreateDirectory(const char *path) { return CreateDirectory(path); }
int ApiDeleteDirectory(const char *path, int delete_contents) { return DeleteDirectory(path, delete_contents != 0); }
int ApiDeleteFile(const char *path) { return DeleteFile(path); }
zt_string_list_t ApiFindFileInstances(const char *path) { return MakeStringList(FindFileInstances(path)); }
zt_string_list_t ApiFindFiles(const char *directory, const char *wildcards, int flags) {
  return MakeStringList(FindFiles(directory, wildcards, flags));
}
int ApiFileExists(const char *path) { return FileExists(path); }
int ApiFlushFile(zt_file_t *file) { return FlushFile(file); }
int ApiGetFileInfo(const char *path, zt_file_info_t *information) { return GetFileInfo(path, information); }
zt_string_list_t ApiGetSearchPaths() { return MakeStringList(GetSearchPaths()); }
int ApiIsPathValid(const char *path) { return IsPathValid(path); }
int ApiIsFileSystemMounted(const char *name) { return IsFileSystemMounted(name); }
int ApiMountFileSystem(const char *name, int flag) { return MountFileSystem(name, flag); }
int ApiOpenPath(const char *path) { return OpenPath(path); }
int ApiSearchPathExists(const char *path) { return SearchPathExists(path); }

const zt_file_system_api_t kTable = {
    ApiAddSearchPath,      CloseFile,         ApiCreateDirectory,     ApiDeleteDirectory,
    ApiDeleteFile,         ApiFindFileInstances, ApiFindFiles,        ApiFileExists,
    ApiFlushFile,          ApiGetFileInfo,    GetFilePosition,        ApiGetSearchPaths,
    ApiIsPathValid,        ApiIsFileSystemMounted, ApiMountFileSystem, OpenFile,
    ApiOpenPath,           ReadFile,          RemoveSearchPath,       ApiSearchPathExists,
    SeekFile,              ShowNativeFileSelectDialog, UnmountFileSystem, WriteFile,
};

}  // namespace

const zt_file_system_api_t *FileSystemApi() { return &kTable; }

}  // namespace ZTFileSystem

// What each build's port of the file system implements: the operating
// system's files and directories. native_file_win32.cpp (the product) uses the
// UTF-16 Win32 API, native_file_posix.cpp (host tests and tools) POSIX calls.
// Paths are UTF-8 with "/" separators.
// Threads: any for every function, except OpenWithShell and FileSelectDialog
// (main only: the shell and the dialog belong to the window's thread).
#pragma once
#include <string>
#include <vector>

#include "filesystem/system.h"

namespace ZTFileSystem::Native {

// Append: write access, created when missing, positioned at the end.
// Read: shared for reading, fails when missing. Write: emptied or created.
File *OpenFile(const std::string &path, OpenMode mode);

// One directory level. `everyone_access` gives the group Everyone full
// access, inherited by what is created inside. An existing directory counts.
bool CreateOneDirectory(const std::string &path, bool everyone_access);
bool RemoveEmptyDirectory(const std::string &path);
bool RemoveFile(const std::string &path);
bool IsRegularFile(const std::string &path);
bool IsDirectory(const std::string &path);

struct DirectoryEntry {
  std::string name;
  bool directory;
};
// Every entry except "." and "..".
bool ListDirectory(const std::string &path, std::vector<DirectoryEntry> &entries);

// Size, then creation, modification and access times (seconds since 1970).
bool FileStatus(const std::string &path, zt_file_info_t *info);

// Atomically puts `from` in place of `to` (replacing it), written through.
bool ReplaceAtomically(const std::string &from, const std::string &to);

unsigned ProcessId();

// Folders the base directories come from; "" when unknown.
std::string ExecutablePath();
std::string DocumentsFolder();
std::string ApplicationDataFolder();

// The system's default handler for a file or folder.
bool OpenWithShell(const std::string &path);

// The native open or save dialog; "" when cancelled.
std::string FileSelectDialog(const std::string &initial, const std::string &filter, bool save);

}  // namespace ZTFileSystem::Native

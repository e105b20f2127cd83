// WindowsFile and the directory operations over the UTF-16 Win32 file API.
// Every path goes in as UTF-8 with "/" separators and comes back the same way.
#include <windows.h>
#include <commdlg.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "diagnostics/settings.h"
#include "filesystem/platform.h"
#include "filesystem/virtual_path.h"
#include "threading/unicode_win32.h"

namespace ZTFileSystem::Native {
namespace {

// A path that is not well-formed UTF-8 names no file: "" opens nothing.
std::wstring Widen(const std::string &text) {
  bool valid;
  // The flag reports whether the input was well-formed; the converted text is discarded when it is
  // not.
  std::wstring wide = ZTUnicode::Widen(text, &valid);
  return valid ? wide : L"";
}

// A name that is not well-formed UTF-16 could not be opened again by its
// UTF-8 form: "" skips it.
std::string Narrow(const wchar_t *text) {
  bool valid;
  std::string narrow = ZTUnicode::Narrow(text, &valid);
  return valid ? narrow : "";
}

// Times at or before 1970 give 0. One second past the epoch, 10,000,000 steps, gives 1. The result
// is truncated to 32 bits.
uint32_t UnixSeconds(const FILETIME &time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  const uint64_t epoch = 116444736000000000ull;  // 1601 to 1970 in 100 ns steps
  return value.QuadPart <= epoch ? 0 : uint32_t((value.QuadPart - epoch) / 10000000ull);
}

// Owns a handle from CreateFileW and closes it in the destructor.
class WindowsFile : public File {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override { CloseHandle(handle_); }
  bool Flush() override { return !writable || FlushFileBuffers(handle_); }  // onto the disk
  int64_t Position() override {
    LARGE_INTEGER zero{}, position{};
    // A zero move from the current position reads the position. Failure returns 0, so it looks
    // like the start of the file.
    return SetFilePointerEx(handle_, zero, &position, FILE_CURRENT) ? int64_t(position.QuadPart) : 0;
  }
  uint32_t Read(void *buffer, uint32_t bytes) override {
    DWORD n = 0;
    // A single ReadFile call: at end of file it returns 0, and on failure it also returns 0.
    return ::ReadFile(handle_, buffer, bytes, &n, nullptr) ? uint32_t(n) : 0;
  }
  // Any origin other than start or end maps to FILE_CURRENT. The result is ignored, as in the
  // POSIX version.
  void Seek(int64_t distance, int origin) override {
    LARGE_INTEGER move;
    move.QuadPart = distance;
    SetFilePointerEx(handle_, move, nullptr,
                     origin == SEEK_FROM_START ? FILE_BEGIN
                     : origin == SEEK_FROM_END ? FILE_END
                                               : FILE_CURRENT);
  }
  uint32_t Write(const void *buffer, uint32_t bytes) override {
    DWORD n = 0;
    // A failed call returns 0 even if some bytes were transferred.
    return ::WriteFile(handle_, buffer, bytes, &n, nullptr) ? uint32_t(n) : 0;
  }

 private:
  HANDLE handle_;
};

}  // namespace

File *OpenFile(const std::string &path, OpenMode mode) {
  std::wstring wide = Widen(path);
  // An empty path and a path that is not valid UTF-8 both end up empty here and open nothing.
  if (wide.empty()) return nullptr;
  DWORD access = mode == MODE_READ ? GENERIC_READ : GENERIC_WRITE;
  // Readers share with other readers only. A writer shares with nobody, so the file cannot be
  // opened again while it is being written, and a writer cannot open a file that a reader holds.
  DWORD share = mode == MODE_READ ? FILE_SHARE_READ : 0;
  // Write truncates or creates the file; append opens or creates it and then seeks to the end,
  // below.
  DWORD disposition = mode == MODE_READ ? OPEN_EXISTING : mode == MODE_WRITE ? CREATE_ALWAYS : OPEN_ALWAYS;
  HANDLE handle = CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  auto *file = new WindowsFile(handle);
  LARGE_INTEGER size{};
  // If the size query fails, size keeps the default value File gives it.
  if (GetFileSizeEx(handle, &size)) file->size = int64_t(size.QuadPart);
  file->writable = mode != MODE_READ;
  if (mode == MODE_APPEND) file->Seek(0, SEEK_FROM_END);
  return file;
}

bool CreateOneDirectory(const std::string &path, bool everyone_access) {
  std::wstring wide = Widen(path);
  if (wide.empty()) return false;
  BOOL created;
  if (everyone_access) {
    // Full access for Everyone (the world identifier), inherited by files and
    // subdirectories, so every account on the machine can use the saves.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    // If the descriptor cannot be built, the directory is still created, with a null descriptor
    // and so the default security.
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;GA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                             nullptr))
      attributes.lpSecurityDescriptor = descriptor;
    created = CreateDirectoryW(wide.c_str(), &attributes);
    // The descriptor was allocated by the conversion and must be released with LocalFree.
    if (descriptor) LocalFree(descriptor);
  } else {
    created = CreateDirectoryW(wide.c_str(), nullptr);
  }
  // A directory that already exists counts as success, as on POSIX.
  return created || IsDirectory(path);
}

bool RemoveEmptyDirectory(const std::string &path) {
  std::wstring wide = Widen(path);
  return !wide.empty() && RemoveDirectoryW(wide.c_str());
}

bool RemoveFile(const std::string &path) {
  std::wstring wide = Widen(path);
  // DeleteFileW fails on a directory, so directories are never removed here.
  return !wide.empty() && DeleteFileW(wide.c_str());
}

bool IsRegularFile(const std::string &path) {
  std::wstring wide = Widen(path);
  if (wide.empty()) return false;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const std::string &path) {
  std::wstring wide = Widen(path);
  if (wide.empty()) return false;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  // Any attribute set that includes the directory bit counts as a directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ListDirectory(const std::string &path, std::vector<DirectoryEntry> &entries) {
  // An empty path gives the pattern "*", which lists the current directory.
  std::string pattern = path;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += '*';
  WIN32_FIND_DATAW data;
  // FindExInfoBasic skips fetching the short 8.3 names, which are never used.
  HANDLE find = FindFirstFileExW(Widen(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    std::string name = Narrow(data.cFileName);
    // In a do-while loop, continue jumps to the FindNextFileW test, so skipped names still advance
    // the search.
    if (name.empty() || name == "." || name == "..") continue;
    entries.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

bool FileStatus(const std::string &path, zt_file_info_t *info) {
  std::wstring wide = Widen(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return false;
  // The two 32-bit halves are joined into one 64-bit size.
  info->size = int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  info->creation_time = UnixSeconds(data.ftCreationTime);
  info->modification_time = UnixSeconds(data.ftLastWriteTime);
  info->access_time = UnixSeconds(data.ftLastAccessTime);
  return true;
}

bool ReplaceAtomically(const std::string &from, const std::string &to) {
  std::wstring source = Widen(from), target = Widen(to);
  // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to disk;
  // MOVEFILE_REPLACE_EXISTING lets it overwrite the old file.
  return !source.empty() && !target.empty() &&
         MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

unsigned ProcessId() { return unsigned(GetCurrentProcessId()); }

std::string ExecutablePath() {
  // 32768 wide characters is the longest path the extended-length form allows. A result that fills
  // the buffer has been truncated and yields "".
  std::wstring buffer(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
  if (n == 0 || n >= buffer.size()) return "";
  buffer.resize(n);
  return NormalizeNativePath(Narrow(buffer.c_str()));
}

namespace {
std::string ShellFolder(int csidl) {
  wchar_t buffer[MAX_PATH];
  // CSIDL_FLAG_CREATE asks the shell to create the folder if it is missing. Any failure yields "".
  if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer))) return "";
  return NormalizeNativePath(Narrow(buffer));
}
}  // namespace

std::string DocumentsFolder() { return ShellFolder(CSIDL_PERSONAL); }
std::string ApplicationDataFolder() { return ShellFolder(CSIDL_APPDATA); }

bool OpenWithShell(const std::string &path) {
  std::wstring wide = Widen(path);
  if (wide.empty()) return false;
  // ShellExecuteW signals success with a value greater than 32; values of 32 and below are error
  // codes.
  return INT_PTR(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

std::string FileSelectDialog(const std::string &initial, const std::string &filter, bool save) {
  // Filter entries: each comma-separated piece is both description and
  // pattern; "All Files" always comes last.
  std::wstring filters;
  size_t start = 0;
  // Example: "*.sav,*.txt" gives "*.sav", NUL, "*.sav", NUL, "*.txt", NUL, "*.txt", NUL. Empty
  // pieces, such as from ",,", are skipped.
  while (start < filter.size()) {
    size_t comma = filter.find(',', start);
    std::string piece = filter.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!piece.empty()) {
      std::wstring wide = Widen(piece);
      filters += wide + L'\0' + wide + L'\0';
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The extra NUL after the last pair ends the list, as OPENFILENAMEW requires.
  filters += std::wstring(L"All Files") + L'\0' + L"*.*" + L'\0' + L'\0';

  wchar_t file_name[MAX_PATH] = {};
  std::wstring directory;
  std::wstring wide_initial = Widen(initial);
  for (wchar_t &c : wide_initial)
    if (c == L'/') c = L'\\';
  // An initial path ending in a separator opens that folder. Any other path becomes the proposed
  // file name, truncated to MAX_PATH - 1 wide characters so the buffer keeps its NUL.
  if (!wide_initial.empty() && wide_initial.back() == L'\\')
    directory = wide_initial;
  else if (!wide_initial.empty())
    wcsncpy(file_name, wide_initial.c_str(), MAX_PATH - 1);

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = static_cast<HWND>(ZTDiagnostics::GetSettings().window);
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file_name;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrInitialDir = directory.empty() ? nullptr : directory.c_str();
  // A path must already exist. When opening, the file must also exist. OFN_NOCHANGEDIR keeps the
  // process's current directory unchanged.
  dialog.Flags = OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | (save ? 0 : OFN_FILEMUSTEXIST);
  // comdlg32 pulls in the common controls, the shell and the print spooler:
  // loaded here on first use, it costs nothing at start-up.
  using DialogFunction = BOOL(WINAPI *)(OPENFILENAMEW *);
  // The static is initialized once, thread-safely, on the first call. The library is never freed,
  // and LOAD_LIBRARY_SEARCH_SYSTEM32 loads it only from the system folder.
  static HMODULE library = LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto show = library ? reinterpret_cast<DialogFunction>(reinterpret_cast<void *>(
                                  GetProcAddress(library, save ? "GetSaveFileNameW" : "GetOpenFileNameW")))
                            : nullptr;
  // If the library or the function cannot be found, the call behaves like a cancelled dialog.
  if (!show) return "";
  BOOL chosen = show(&dialog);
  // A cancelled dialog or an error returns ""; the chosen name comes back with "/" separators.
  return chosen ? NormalizeNativePath(Narrow(file_name)) : "";
}

}  // namespace ZTFileSystem::Native

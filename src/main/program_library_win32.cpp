/*
 * Windows versions of the shared-library and executable-folder helpers; paths are converted
 * between UTF-8 and wide strings.
 */
#include <windows.h>

#include <string>

#include "main/platform.h"
#include "threading/unicode_win32.h"

namespace ZTPlatform {

void *OpenSharedLibrary(const std::string &path) {
  // No "cannot find" dialog boxes from the system while probing.
  bool valid;
  const std::wstring wide = ZTUnicode::Widen(path, &valid);
  if (!valid) return nullptr;  // a malformed name names no library
  // The previous error mode is restored right after the load, so the suppression covers only this
  // one call.
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryW(wide.c_str());
  SetErrorMode(previous);
  return module;
}

void *SharedLibrarySymbol(void *library, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseSharedLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string ExecutableFolder() {
  wchar_t path[MAX_PATH * 4];
  // n is the count of characters written, so the wide string holds only the path; the folder ends
  // at the last backslash or slash.
  DWORD n = GetModuleFileNameW(nullptr, path, DWORD(sizeof path / sizeof path[0]));
  std::wstring wide(path, n);
  size_t slash = wide.find_last_of(L"\\/");
  wide = slash == std::wstring::npos ? L"." : wide.substr(0, slash);
  return ZTUnicode::Narrow(wide);
}

}  // namespace ZTPlatform

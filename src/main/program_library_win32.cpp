#include <windows.h>

#include <string>

#include "main/platform.h"

namespace ZTPlatform {
namespace {

std::wstring Wide(const std::string &text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  out.resize(wcslen(out.c_str()));
  return out;
}

}  // namespace

void *OpenSharedLibrary(const std::string &path) {
  // No "cannot find" dialog boxes from the system while probing.
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryW(Wide(path).c_str());
  SetErrorMode(previous);
  return module;
}

void *SharedLibrarySymbol(void *library, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseSharedLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string ExecutableFolder() {
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, path, DWORD(sizeof path / sizeof path[0]));
  std::wstring wide(path, n);
  size_t slash = wide.find_last_of(L"\\/");
  wide = slash == std::wstring::npos ? L"." : wide.substr(0, slash);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? bytes : 1, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), bytes, nullptr, nullptr);
  out.resize(strlen(out.c_str()));
  return out;
}

}  // namespace ZTPlatform

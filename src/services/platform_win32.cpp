#include <windows.h>

#include <string>

#include "services/platform.h"
#include "threading/unicode_win32.h"

namespace ZTOnline {

void *OpenModuleLibrary(const std::string &path) {
  // The altered search path looks for the module's own DLLs in its folder;
  // it needs a path with backslashes to know which folder that is.
  std::string native = path;
  for (char &c : native)
    if (c == '/') c = '\\';
  bool valid;
  const std::wstring wide = ZTUnicode::Widen(native, &valid);
  if (!valid) return nullptr;
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  SetErrorMode(previous);
  return module;
}

void *ModuleLibrarySymbol(void *library, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseModuleLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace ZTOnline

// What the module host needs from the system: loading a library by its full
// path, finding an export, unloading. Windows: LoadLibraryExW with
// LOAD_WITH_ALTERED_SEARCH_PATH on a backslash path, so a module's own DLLs
// beside it are found; elsewhere dlopen.
// Threads: main only.
#pragma once
#include <string>

namespace ZTOnline {

void *OpenModuleLibrary(const std::string &path);  // null when it cannot be loaded
void *ModuleLibrarySymbol(void *library, const char *name);
void CloseModuleLibrary(void *library);

}  // namespace ZTOnline

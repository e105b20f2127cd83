/*
 * Loads module libraries with dlopen, resolving every symbol at load time and keeping them out of
 * global lookup.
 */
#include <dlfcn.h>

#include <string>

#include "services/platform.h"

namespace ZTOnline {

void *OpenModuleLibrary(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void *ModuleLibrarySymbol(void *library, const char *name) { return dlsym(library, name); }
void CloseModuleLibrary(void *library) { dlclose(library); }

}  // namespace ZTOnline

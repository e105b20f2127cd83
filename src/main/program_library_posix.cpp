/*
 * POSIX versions of the shared-library and executable-folder helpers, built on dlopen, dlsym and
 * the /proc/self/exe link.
 */
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "main/platform.h"

namespace ZTPlatform {

void *OpenSharedLibrary(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void *SharedLibrarySymbol(void *library, const char *name) { return dlsym(library, name); }
void CloseSharedLibrary(void *library) { dlclose(library); }

std::string ExecutableFolder() {
  char path[PATH_MAX];
  // readlink does not terminate the text, so its returned length builds the string; a failed read,
  // or a path without '/', answers ".".
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string text(path, size_t(n));
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

}  // namespace ZTPlatform

/*
 * Reads files from disk for the shader tool and folds paths. PlainFileReader::Read fills the
 * caller's text and modification time. DefaultSourceReader hands out one shared PlainFileReader.
 * NormalizePath and FolderOf build the names that readers are given.
 */
#include "shadertool/source_reader.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

namespace ShaderTool {

// The time is reset before anything else, so every failure leaves it 0. The text is cleared only
// once the file has opened and passed the regular-file check, so on kNotFound or on a directory
// the caller's text is left as it was.
SourceReader::Result PlainFileReader::Read(const std::string &path, std::string &text, uint32_t &modification_time) {
  modification_time = 0;
  FILE *file = fopen(path.c_str(), "rb");
  if (!file) return Result::kNotFound;
  struct stat info;
  // If stat fails, the file is still read and the time stays 0.
  if (stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      fclose(file);
      return Result::kReadFailed;
    }
    modification_time = uint32_t(info.st_mtime);
  }
  text.clear();
  char buffer[16384];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  const bool failed = ferror(file) != 0;
  fclose(file);
  return failed ? Result::kReadFailed : Result::kOk;
}

SourceReader &DefaultSourceReader() {
  static PlainFileReader reader;
  return reader;
}

std::string NormalizePath(const std::string &full_path) {
  // A scheme ("res://") stays in front; the rest is folded.
  const size_t scheme_end = full_path.find("://");
  const std::string scheme = scheme_end == std::string::npos ? std::string() : full_path.substr(0, scheme_end + 3);
  const std::string path = full_path.substr(scheme.size());
  std::vector<std::string> parts;
  const bool absolute = !path.empty() && path[0] == '/';
  size_t start = 0;
  // The loop runs while start is at most the size, so the part after the last slash is read too. A
  // trailing slash yields an empty part, which is dropped.
  while (start <= path.size()) {
    size_t slash = path.find_first_of("/\\", start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string result = scheme + (absolute ? "/" : "");
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) result += '/';
    result += parts[i];
  }
  return result;
}

// "dir/file.xml" gives "dir/", and "file" gives "".
std::string FolderOf(const std::string &path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace ShaderTool

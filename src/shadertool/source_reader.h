// Where the shader tool reads ZTSL sources and included files from. The
// default reads plain files; the engine plugs in its virtual file system.
#pragma once
#include <cstdint>
#include <string>

namespace ShaderTool {

class SourceReader {
 public:
  enum class Result { kOk, kNotFound, kReadFailed };
  virtual ~SourceReader() = default;
  // Reads the whole file; `modification_time` gets seconds since 1970 (0
  // when unknown).
  virtual Result Read(const std::string &path, std::string &text, uint32_t &modification_time) = 0;
};

// Plain files by their path as given.
class PlainFileReader : public SourceReader {
 public:
  Result Read(const std::string &path, std::string &text, uint32_t &modification_time) override;
};

SourceReader &DefaultSourceReader();

// Joins a relative path to a folder and folds "." and ".." parts; a path
// that climbs above its start keeps the leading "..".
std::string NormalizePath(const std::string &path);
std::string FolderOf(const std::string &path);  // with a trailing "/", "" for a bare name

}  // namespace ShaderTool

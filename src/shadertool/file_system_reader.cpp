#include "shadertool/file_system_reader.h"

#include "filesystem/file_system.h"

namespace ShaderTool {

SourceReader::Result FileSystemSourceReader::Read(const std::string &path, std::string &text,
                                                  uint32_t &modification_time) {
  modification_time = 0;
  zt_file_t *file = ZTFileSystem::OpenFile(path.c_str(), "r");
  if (!file) return Result::kNotFound;
  // Not every file system knows sizes and times (memory files do not).
  zt_file_info_t info{};
  const bool known = ZTFileSystem::GetFileInfo(path.c_str(), &info);
  if (known) modification_time = info.modification_time;
  text.clear();
  char buffer[16384];
  uint32_t count;
  while ((count = ZTFileSystem::ReadFile(buffer, sizeof buffer, file)) > 0) text.append(buffer, count);
  ZTFileSystem::CloseFile(file);
  // Fewer bytes than the file holds is a failed read, not a short file.
  if (known && info.size >= 0 && text.size() != size_t(info.size)) return Result::kReadFailed;
  return Result::kOk;
}

}  // namespace ShaderTool

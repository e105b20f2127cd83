// Sources, included files and Shader XMLs read through the engine's virtual
// file system (schemes, search paths, archives) instead of plain files.
#pragma once
#include "shadertool/source_reader.h"

namespace ShaderTool {

class FileSystemSourceReader : public SourceReader {
 public:
  Result Read(const std::string &path, std::string &text, uint32_t &modification_time) override;
};

}  // namespace ShaderTool

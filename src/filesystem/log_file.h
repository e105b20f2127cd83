// The log's file lines go through the file system: one open, write, flush and
// close per line, so the file is complete up to the last line if the
// process dies.
#pragma once
#include "diagnostics/log.h"

namespace ZTFileSystem {

class LogFile : public ZTLog::LogFileSink {
 public:
  bool Exists(const std::string &virtual_path) override;
  bool Create(const std::string &virtual_path, const std::string &text) override;
  bool Append(const std::string &virtual_path, const std::string &text) override;
  std::vector<std::string> OpenFileNames() override;
};

LogFile *LogFileSink();  // the engine's one instance

}  // namespace ZTFileSystem

// A fresh set of file systems over a private temporary folder for each test:
// res://, user:// and the user's derived folders all live under it.
#pragma once
#include <string>

#include "filesystem/file_system.h"
#include "test_support.h"

namespace ZTTest {

class FileSystemFixture : public EngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Native helpers for preparing and checking the disk without the API.
  std::string Native(const std::string &relative) const { return root + "/" + relative; }
  void WriteDisk(const std::string &relative, const std::string &content);
  void WriteDiskBytes(const std::string &relative, const std::vector<uint8_t> &bytes);
  std::string ReadDisk(const std::string &relative) const;  // "<missing>" when absent
  bool DiskExists(const std::string &relative) const;

  // Through the API.
  std::string ReadAll(const char *path);  // "<null>" when it does not open
  bool WriteAll(const char *path, const std::string &content, const char *mode = "w");

  bool Reported(const std::string &text);  // some log line contains it
  int ReportCount(const std::string &text);

  std::string root;  // native, "/" separators
};

}  // namespace ZTTest

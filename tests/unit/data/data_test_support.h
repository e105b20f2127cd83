// Files held in memory and the reports the data code made, for its tests.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "data/data_manager.h"
#include "data/file_access.h"
#include "test_support.h"

namespace ZTDataTest {

class MemoryFiles : public ZTData::FileAccess {
 public:
  bool ReadWholeFile(const char *path, std::string &bytes) override;
  ZTData::WriteStatus WriteFileAtomically(const char *path, const void *bytes, size_t size) override;
  std::map<std::string, std::string> files;
  std::map<std::string, int> reads;
  std::mutex mutex;
};

// Engine locks and log as in a run, files in memory, popups answered by
// script, retry question back to its default.
class DataFixture : public ZTTest::EngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The data code's reports since the last call.
  std::vector<std::string> Reports();
  MemoryFiles files_;
};

// A database as one line per array and node: "array id a=1 | node x id=x v=2".
std::string Describe(const DMDatabase *database);

}  // namespace ZTDataTest

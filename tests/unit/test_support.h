// Shared set-up for tests that need the engine's locks and an open log.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"

namespace ZTTest {

// Engine locks, the thread registry and an open in-memory log, torn down
// after each test.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }
  void Start(bool developer_mode = true, int verbose_level = 0, const std::string &features = "");
  void Stop();
  std::vector<std::string> HistoryTexts();
};

// A log sink that keeps the "files" in memory.
class MemoryLogSink : public ZTLog::LogFileSink {
 public:
  bool Exists(const std::string &path) override;
  bool Create(const std::string &path, const std::string &text) override;
  bool Append(const std::string &path, const std::string &text) override;
  std::vector<std::string> OpenFileNames() override { return open_files; }
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> open_files;
  bool fail_create = false;
  std::string &Text(const std::string &path);
};

// Message boxes answered from a script, recording what they showed.
struct ScriptedBoxes {
  static std::vector<ZTPopup::MessageBoxRequest> shown;
  static std::vector<ZTPopup::Answer> answers;  // consumed in order; Ok when empty
  static ZTPopup::Answer Show(const ZTPopup::MessageBoxRequest &request);
  static void Install();
};

}  // namespace ZTTest

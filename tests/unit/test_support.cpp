/*
 * Test helpers for the engine tests. ScriptedBoxes replaces the popup function, so each message
 * box is recorded and answered from a queue. EngineFixture installs those boxes before starting
 * the minimal engine and removes the popup function after stopping it. MemoryLogSink keeps log
 * files in memory as pairs of path and text.
 */
#include "test_support.h"

#include "main/minimal_engine.h"

namespace ZTTest {

std::vector<ZTPopup::MessageBoxRequest> ScriptedBoxes::shown;
std::vector<ZTPopup::Answer> ScriptedBoxes::answers;

ZTPopup::Answer ScriptedBoxes::Show(const ZTPopup::MessageBoxRequest &request) {
  shown.push_back(request);
  // When no answers are queued, every box is answered Ok, so a test that queues nothing still gets
  // each box closed.
  if (answers.empty()) return ZTPopup::Answer::Ok;
  ZTPopup::Answer answer = answers.front();
  // Answers are taken from the front, so they are used in the order the test queued them.
  answers.erase(answers.begin());
  return answer;
}

void ScriptedBoxes::Install() {
  shown.clear();
  answers.clear();
  ZTPopup::SetMessageBoxFunction(Show);
}

void EngineFixture::Start(bool developer_mode, int verbose_level, const std::string &features) {
  // The boxes are installed before the engine starts, so a popup raised during start-up is
  // recorded like any other.
  ScriptedBoxes::Install();
  ZTCore::StartMinimalEngine(verbose_level, developer_mode, features);
}

void EngineFixture::Stop() {
  ZTCore::StopMinimalEngine();
  ZTPopup::SetMessageBoxFunction(nullptr);
}

std::vector<std::string> EngineFixture::HistoryTexts() {
  std::vector<std::string> texts;
  for (const auto &entry : ZTLog::HistorySnapshot()) texts.push_back(entry.text);
  return texts;
}

std::string &MemoryLogSink::Text(const std::string &path) {
  for (auto &file : files)
    if (file.first == path) return file.second;
  // An unknown path is added with empty text, so Create and Append can both write through the
  // returned reference.
  files.emplace_back(path, "");
  return files.back().second;
}
bool MemoryLogSink::Exists(const std::string &path) {
  for (auto &file : files)
    if (file.first == path) return true;
  return false;
}
bool MemoryLogSink::Create(const std::string &path, const std::string &text) {
  if (fail_create) return false;
  Text(path) = text;
  return true;
}
bool MemoryLogSink::Append(const std::string &path, const std::string &text) {
  // Unlike Create, Append needs the path to exist already. Create instead fails, recording
  // nothing, only when fail_create is set.
  if (!Exists(path)) return false;
  Text(path) += text;
  return true;
}

}  // namespace ZTTest

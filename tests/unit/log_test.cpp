/*
 * Tests the engine log from the outside through ZTLog calls, the shared diagnostics settings and a
 * MemoryLogSink that stands in for log files. Each test starts from the fixture's running engine;
 * Stop and Start restart it with a developer mode, a verbose level and a feature string.
 * OpenWithSink then closes and reopens the log so that its file is created in the sink. The tests
 * cover how messages are split, prefixed, counted and numbered, how the history is capped, and
 * what the file text looks like, including thread tags, file names and the summary on close. The
 * last test has four threads logging while a fifth reads and scrolls, and checks that no two calls
 * were ever inside the sink at once and that no line was lost.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/console_state.h"
#include "diagnostics/log.h"
#include "diagnostics/settings.h"
#include "main/config.h"
#include "test_support.h"
#include "threading/clock.h"
#include "threading/named_mutex.h"
#include "threading/thread_registry.h"
#include "threading/threading_api.h"

using ZTTest::EngineFixture;
using ZTTest::MemoryLogSink;

namespace {

class LogTest : public EngineFixture {
 protected:
  // Reopens the log with a memory sink for file-line checks.
  void OpenWithSink(bool developer_mode = true, const std::string &features = "") {
    Stop();
    Start(developer_mode, 0, features);
    ZTLog::CloseLog();
    auto &settings = ZTDiagnostics::GetSettings();
    settings.file_logging = true;
    settings.program_id = "My Game";
    ZTLog::SetFileSink(&sink);
    ZTLog::OpenLog();
  }
  // The text of the first file the sink created, or empty when none was created.
  std::string FileText() { return sink.files.empty() ? "" : sink.files.front().second; }
  MemoryLogSink sink;
};

// A multi-line message becomes one entry per line, and each entry takes the next sequence number;
// the single-line message below keeps its trailing newline as stored.
TEST_F(LogTest, TwoLinesBecomeTwoMessagesAndATrailingBreakIsDropped) {
  const uint32_t before = ZTLog::Sequence();
  ZTLog::Log(0, "one\ntwo\n");
  ZTLog::Log(0, "single\n");
  ZTLog::Log(0, "a\n\nb");  // empty lines are not messages
  auto history = ZTLog::HistorySnapshot();
  ASSERT_GE(history.size(), 5u);
  auto tail = std::vector<ZTLog::HistoryEntry>(history.end() - 5, history.end());
  EXPECT_EQ(tail[0].text, "one");
  EXPECT_EQ(tail[1].text, "two");
  EXPECT_EQ(tail[2].text, "single\n");
  EXPECT_EQ(tail[3].text, "a");
  EXPECT_EQ(tail[4].text, "b");
  EXPECT_EQ(tail[0].number, before + 1);
  EXPECT_EQ(tail[1].number, before + 2);
}

// Levels 1 to 3 get a prefix and level 5 is stored plain and counted as 5, while 9 is stored and
// counted as an error (level 2).
TEST_F(LogTest, LevelsArePrefixedClampedAndCounted) {
  struct Case {
    int level;
    const char *stored;
    int counted_as;
  } cases[] = {
      {0, "plain", 0},          {1, "[WARNING] plain", 1}, {2, "[ERROR] plain", 2},
      {3, "[SYSTEM] plain", 3}, {5, "plain", 5},           {9, "[ERROR] plain", 2},
  };
  for (const Case &c : cases) {
    const uint32_t counted = ZTLog::Counter(c.counted_as);
    ZTLog::Log(c.level, "plain");
    auto history = ZTLog::HistorySnapshot();
    EXPECT_EQ(history.back().text, c.stored) << "level " << c.level;
    EXPECT_EQ(history.back().level, c.counted_as) << "level " << c.level;
    EXPECT_EQ(ZTLog::Counter(c.counted_as), counted + 1) << "level " << c.level;
  }
}

// At verbose level 1, a level 0 message makes Log and Print return 0 and touches neither the
// counter nor the history.
TEST_F(LogTest, MessagesBelowTheVerboseLevelAreNeitherCountedNorStored) {
  Stop();
  Start(true, 1);  // "WARNING"
  const uint32_t infos = ZTLog::Counter(0);
  const size_t size = ZTLog::HistorySnapshot().size();
  EXPECT_EQ(ZTLog::Log(0, "dropped %d", 1), 0);
  EXPECT_EQ(ZTLog::Print("dropped too"), 0);
  EXPECT_EQ(ZTLog::Counter(0), infos);
  EXPECT_EQ(ZTLog::HistorySnapshot().size(), size);
  EXPECT_GT(ZTLog::Log(1, "kept"), 0);
}

// Engine code logs through the inline gate: it must let through exactly what
// Log and Print record, with their results, and evaluate a rejected message's
// arguments not at all.
TEST_F(LogTest, InlineGateAgreesWithLogAndPrintAndSkipsRejectedArguments) {
  for (bool developer_mode : {false, true}) {
    for (int verbose = 0; verbose <= 3; ++verbose) {
      Stop();
      Start(developer_mode, verbose);
      const std::string where = "developer " + std::to_string(developer_mode) + " verbose " + std::to_string(verbose);
      for (int level = 0; level <= 3; ++level) {
        int evaluated = 0;
        const int gated = ZT_LOG(level, "m%d", ++evaluated);
        EXPECT_EQ(gated, ZTLog::Log(level, "m%d", 1)) << where << " level " << level;
        EXPECT_EQ(evaluated, gated > 0 ? 1 : 0) << where << " level " << level;
      }
      int evaluated = 0;
      const int gated = ZT_PRINT("p%d", ++evaluated);
      EXPECT_EQ(gated, ZTLog::Print("p%d", 1)) << where;
      EXPECT_EQ(evaluated, gated > 0 ? 1 : 0) << where;
      EXPECT_EQ(gated > 0, developer_mode && verbose == 0) << where;
    }
  }
}

// Under the fixture's default settings Print passes; clearing developer mode alone stops it.
TEST_F(LogTest, PrintNeedsDeveloperModeAndVerboseInfo) {
  EXPECT_GT(ZTLog::Print("chatter"), 0);
  ZTDiagnostics::GetSettings().developer_mode = false;
  EXPECT_EQ(ZTLog::Print("chatter"), 0);
}

// The counter rises while the sequence number stays the same, so no history entry was made.
TEST_F(LogTest, EmptyMessageIsCountedButNotStored) {
  const uint32_t errors = ZTLog::Counter(2);
  const uint32_t sequence = ZTLog::Sequence();
  ZTLog::Log(2, "%s", "");
  EXPECT_EQ(ZTLog::Counter(2), errors + 1);
  EXPECT_EQ(ZTLog::Sequence(), sequence);
}

// kHistoryLimit + 1 messages, m0 to m8192. The oldest entries are dropped, and one "..." entry
// with number 0 and level 3 takes the first slot.
TEST_F(LogTest, HistoryKeeps8192EntriesWithAMarkerFirst) {
  for (int i = 0; i < ZTLog::kHistoryLimit + 1; ++i) ZTLog::Log(0, "m%d", i);
  auto history = ZTLog::HistorySnapshot();
  ASSERT_EQ(history.size(), size_t(ZTLog::kHistoryLimit));
  EXPECT_EQ(history.front().text, "...");
  EXPECT_EQ(history.front().number, 0u);
  EXPECT_EQ(history.front().level, 3);
  EXPECT_EQ(history.back().text, "m8192");
  ZTLog::Log(0, "one more");
  history = ZTLog::HistorySnapshot();
  EXPECT_EQ(history.size(), size_t(ZTLog::kHistoryLimit));
  EXPECT_EQ(history.front().text, "...");
  // Later messages do not add a second marker.
  EXPECT_EQ(std::count_if(history.begin(), history.end(), [](auto &e) { return e.text == "..."; }), 1);
}

// While scrolled back, each new line moves the offset one further so the shown lines stay put; at
// offset 0 it stays 0.
TEST_F(LogTest, ScrolledBackConsoleKeepsItsLines) {
  ZTLog::SetScrollOffset(3);
  ZTLog::Log(0, "x");
  EXPECT_EQ(ZTLog::ScrollOffset(), 4);
  ZTLog::SetScrollOffset(0);
  ZTLog::Log(0, "x");
  EXPECT_EQ(ZTLog::ScrollOffset(), 0);
}

// A null format returns -1. A 10000-character message returns its full length, while the stored
// text holds 4095 characters after the prefix.
TEST_F(LogTest, BadFormatsNeverCrash) {
  EXPECT_EQ(ZTLog::Log(2, nullptr), -1);
  EXPECT_EQ(ZTLog::Print(nullptr), -1);
  std::string huge(10000, 'x');
  EXPECT_EQ(ZTLog::Log(2, "%s", huge.c_str()), 10000);
  EXPECT_EQ(ZTLog::HistorySnapshot().back().text, "[ERROR] " + std::string(4095, 'x'));
}

// The log is reopened with developer mode off; the checks below cover the file's banner, the
// 64-dash separator, the line format and thread tags.
TEST_F(LogTest, FileLinesFollowThreadNameAndLevel) {
  OpenWithSink(false);
  ZTLog::Log(2, "main error");
  ZTLog::Log(3, "main info");
  struct Worker {
    static void Run(void *) {
      ZTLog::Log(1, "worker warning");
      ZTLog::Log(0, "worker info");
    }
  };
  // Verbose level 0 lets the worker's level 0 line through.
  ZTDiagnostics::GetSettings().verbose_level = 0;
  // CreateThread must return a value above 1 for the worker to count as started; the busy wait
  // below lets it finish before the file is read.
  int n = ZTThreading::CreateThread("Loader", Worker::Run, nullptr, 0);
  ASSERT_GT(n, 1);
  while (ZTThreading::RunningThreadCount() > 0) ZTThreading::YieldThread();
  ZTThreading::CreateThread(
      nullptr, [](void *) { ZTLog::Log(2, "anonymous"); }, nullptr, 0);
  while (ZTThreading::RunningThreadCount() > 0) ZTThreading::YieldThread();

  const std::string text = FileText();
  EXPECT_EQ(text.rfind("Tallow ZT (API 15.66.06 + core 2342, built ", 0), 0u) << text;
  EXPECT_NE(text.find("\n" + std::string(64, '-') + "\n"), std::string::npos);
  // The main thread's record has no name: its lines carry no thread tag.
  const std::regex main_line("\n[0-9]{4}: \\[[0-9]{2}:[0-9]{2}\\.[0-9]{2}\\] \\[ERROR\\] main error\n");
  EXPECT_TRUE(std::regex_search(text, main_line)) << text;
  EXPECT_EQ(text.find("]> [ERROR] main error"), std::string::npos) << text;
  EXPECT_NE(text.find("[Loader]> [WARNING] worker warning\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Loader]> worker info\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] [ERROR] anonymous\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("]> [ERROR] anonymous"), std::string::npos) << text;
  // "0001: [hh:mm.ss] ..." numbering
  EXPECT_NE(text.find("\n0001: ["), std::string::npos) << text;

  // In the history the main thread still shows as MAIN, even though its file lines carry no tag.
  auto history = ZTLog::HistorySnapshot();
  bool saw_main = false, saw_loader = false;
  for (auto &e : history) {
    if (e.text == "[ERROR] main error") saw_main = e.thread_name == "MAIN";
    if (e.text == "[WARNING] worker warning") saw_loader = e.thread_name == "Loader";
  }
  EXPECT_TRUE(saw_main);
  EXPECT_TRUE(saw_loader);
}

TEST_F(LogTest, FileNameRules) {
  auto &settings = ZTDiagnostics::GetSettings();
  ZTLog::SetFileSink(&sink);
  settings.program_id = "My Game";
  settings.developer_mode = false;
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://My-Game.log");
  ZTCore::Config().command_features = "LOGS_IN_WORKING_DIR";
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "res://My-Game.log");
  ZTCore::Config().command_features = "FIXED_LOGNAME";
  settings.developer_mode = true;
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://My-Game.log");
  ZTCore::Config().command_features = "";
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://My-Game-2026-03-04-05-06.log");
  sink.Create("logs://My-Game-2026-03-04-05-06.log", "");
  // A taken timestamp name gets -1. Once -1 to -99 are all taken, -99 is returned again.
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://My-Game-2026-03-04-05-06-1.log");
  for (int i = 1; i <= 99; ++i) sink.Create("logs://My-Game-2026-03-04-05-06-" + std::to_string(i) + ".log", "");
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://My-Game-2026-03-04-05-06-99.log");
  // A fixed name in use by a running instance: the next free one.
  settings.developer_mode = false;
  sink.Create("logs://My-Game.log", "");
  settings.other_instance_running = true;
  // With another instance running, a taken fixed name moves to the first free -N; without one, the
  // fixed name is reused even though it exists.
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://My-Game-1.log");
  sink.Create("logs://My-Game-1.log", "");
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://My-Game-2.log");
  settings.other_instance_running = false;
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://My-Game.log");
}

TEST_F(LogTest, ConsoleOffMeansNoLogAtAll) {
  // Stop undoes the engine setup, so the main thread and engine locks are set up by hand; console
  // stays false through OpenLog.
  Stop();
  ZTDiagnostics::GetSettings().console = false;
  ZTThreading::MarkMainThread();
  ZTThreading::CreateEngineLocks();
  ZTLog::SetFileSink(&sink);
  ZTLog::OpenLog();
  EXPECT_FALSE(ZTLog::IsOpen());
  ZTLog::Log(2, "nothing");
  // With the console off, even the counters stay at zero.
  EXPECT_EQ(ZTLog::Counter(2), 0u);
  EXPECT_TRUE(sink.files.empty());
  // Settings outlive the test, so the console is switched back on.
  ZTDiagnostics::GetSettings().console = true;
}

TEST_F(LogTest, UncreatableFileLeavesTheLogClosedForTheRun) {
  Stop();
  Start();
  ZTLog::CloseLog();
  // The sink refuses to create files, so OpenLog fails and the log stays closed; later messages do
  // not even reach the history.
  sink.fail_create = true;
  ZTDiagnostics::GetSettings().file_logging = true;
  ZTLog::SetFileSink(&sink);
  ZTLog::OpenLog();
  EXPECT_FALSE(ZTLog::IsOpen());
  ZTLog::Log(2, "lost");
  EXPECT_TRUE(ZTLog::HistorySnapshot().empty());
}

TEST_F(LogTest, CloseLogSummarisesAndListsOpenFiles) {
  OpenWithSink(true);
  sink.open_files = {"user://a.sav"};
  ZTLog::Log(1, "w");
  ZTLog::Log(2, "e");
  const std::string path = sink.files.front().first;
  ZTLog::CloseLog();
  const std::string text = sink.Text(path);
  // On close the log writes the error and warning counts, then one warning for each file the sink
  // reports as still open.
  EXPECT_NE(text.find("ZENTA log: 1 errors, 1 warnings, "), std::string::npos) << text;
  EXPECT_NE(text.find("1 files left open..\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[WARNING] File 'user://a.sav' left open.\n"), std::string::npos) << text;
  // After CloseLog nothing more is appended to the file.
  ZTLog::Log(2, "after close");
  EXPECT_EQ(sink.Text(path).find("after close"), std::string::npos);
}

TEST_F(LogTest, DeveloperModeTakesConsoleKeyAndOverlay) {
  // The feature string is comma separated, so CONSOLE_OVERLAY is found after X. Without developer
  // mode the overlay stays off and no toggle key is set.
  OpenWithSink(true, "X,CONSOLE_OVERLAY");
  EXPECT_TRUE(ZTDiagnostics::Console().overlay);
  EXPECT_EQ(ZTDiagnostics::Console().toggle_key, "\xC2\xA7");
  OpenWithSink(false, "CONSOLE_OVERLAY");
  EXPECT_FALSE(ZTDiagnostics::Console().overlay);
  EXPECT_TRUE(ZTDiagnostics::Console().toggle_key.empty());
}

// In these cases the 0x?0000 part of the code picks the category text and the low part picks the
// error; category 1 with error 2 and category 8 fall back to 'unknown'. The raw code is always
// echoed in hex.
TEST(PlatformError, Texts) {
  struct Case {
    uint32_t code;
    const char *text;
  } cases[] = {
      {0, "No category error: no error (0x00000000, platform error 0)."},
      {0x50000, "XInput error: failed to load library (0x00050000, platform error 0)."},
      {0x50001, "XInput error: failed to load functions (0x00050001, platform error 0)."},
      {0x10002, "D3D11 Renderer error: unknown error (0x00010002, platform error 0)."},
      {0x80000, "Unknown category error: unknown error (0x00080000, platform error 0)."},
  };
  for (const Case &c : cases) EXPECT_EQ(ZTLog::PlatformErrorText(c.code), c.text);
}

TEST(ContainsIgnoreCase, AsciiOnly) {
  EXPECT_TRUE(ZTLog::ContainsIgnoreCase("Show FPS", "fps"));
  // Case folding covers ASCII only: non-ASCII bytes must match exactly. A null text never matches.
  EXPECT_FALSE(ZTLog::ContainsIgnoreCase("\xC3\x84", "\xC3\xA4"));
  EXPECT_FALSE(ZTLog::ContainsIgnoreCase(nullptr, "a"));
}

}  // namespace

namespace {

// Notes whether two threads were ever inside the sink at once.
class OverlapSink : public MemoryLogSink {
 public:
  // fetch_add returns the count before this entry, so a nonzero value means another thread was
  // inside Append at the same time.
  bool Append(const std::string &path, const std::string &text) override {
    if (inside.fetch_add(1) != 0) overlapped = true;
    ZTThreading::YieldThread();  // widen the window a concurrent call would hit
    const bool ok = MemoryLogSink::Append(path, text);
    inside.fetch_sub(1);
    return ok;
  }
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
};

TEST_F(LogTest, ManyThreadsLogWhileTheConsoleReadsTheState) {
  Stop();
  Start(true, 0);
  ZTLog::CloseLog();
  ZTDiagnostics::GetSettings().file_logging = true;
  ZTDiagnostics::GetSettings().program_id = "Busy";
  OverlapSink busy;
  ZTLog::SetFileSink(&busy);
  ZTLog::OpenLog();
  const uint32_t start = ZTLog::Sequence();

  // 4 threads x 1500 lines = 6000 messages, while a fifth thread keeps scrolling and reading the
  // counters.
  constexpr int kThreads = 4, kLines = 1500;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    // The console reads and scrolls while others log.
    while (!done) {
      // Alternates the offset between 0 and values up to about 101, so scroll updates race with
      // the writers.
      ZTLog::SetScrollOffset(ZTLog::ScrollOffset() > 100 ? 0 : 1);
      (void)ZTLog::Counter(0);
      (void)ZTLog::Sequence();
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) ZTLog::Log(0, "w%d line %d", t, i);
    });
  for (auto &w : writers) w.join();
  done = true;
  reader.join();

  // No message was lost: the sequence number rose by exactly 6000.
  EXPECT_EQ(ZTLog::Sequence() - start, uint32_t(kThreads * kLines));
  EXPECT_FALSE(busy.overlapped.load());
  // Every line reached the file once, numbered in order.
  const std::string text = busy.files.front().second;
  uint32_t expected = start + 1, lines = 0;
  // Starts at the first line after the dash separator and reads the number before each ':';
  // numbers up to start belong to lines logged before the writers ran and are skipped.
  for (size_t at = text.find("\n", text.find(std::string(64, '-'))); at != std::string::npos && at + 1 < text.size();
       at = text.find('\n', at + 1)) {
    const uint32_t number = uint32_t(std::stoul(text.substr(at + 1, text.find(':', at) - at - 1)));
    if (number <= start) continue;
    EXPECT_EQ(number, expected) << "line " << lines;
    // Stops at the first gap so one error does not flood the output.
    if (number != expected) break;
    ++expected, ++lines;
  }
  EXPECT_EQ(lines, uint32_t(kThreads * kLines));
  ZTLog::CloseLog();
  // busy is local, so the sink is detached before it goes out of scope.
  ZTLog::SetFileSink(nullptr);
}

}  // namespace

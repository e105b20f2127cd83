// Drives start-up, frames and shutdown in process with a test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "diagnostics/settings.h"
#include "filesystem/virtual_path.h"
#include "main/config.h"
#include "main/engine.h"
#include "main/event_queue.h"
#include "main/services.h"
#include "test_support.h"
#include "threading/clock.h"
#include "threading/thread_registry.h"

namespace {

using ZTTest::ScriptedBoxes;

// Names of the program callbacks in the order the engine called them; the tests compare against
// this list.
std::vector<std::string> g_calls;
// The program record the loader hands to the engine; the callbacks reach the engine through its
// `api` member.
zt_program_t g_program;
// What TestInit returns; one test sets it false.
bool g_init_result = true;
// Receives the worker thread's ShowErrorPopup result.
int g_worker_popup_result = -1;
// Length of g_calls at the moment the message box appeared.
size_t g_calls_when_box_shown = 0;

void Call(const std::string &what) { g_calls.push_back(what); }

// Returns g_init_result as the program's success flag.
int TestInit() {
  Call("Init");
  // Posted from Init: delivered in this same frame, in order.
  for (uint32_t type : {100u, 101u}) {
    zt_event_t event;
    g_program.api->InitEvent(&event, type);
    g_program.api->PostEvent(&event);
  }
  return g_init_result;
}
void TestShutdown() { Call("Shutdown"); }
// A zero delta is logged as "Update(0)", so an Update on a frame with no elapsed time shows up in
// the comparisons.
void TestUpdate(float seconds) { Call(seconds > 0 ? "Update" : "Update(0)"); }
void TestDraw(float) { Call("Draw"); }
// Logs every delivered event by its type and always returns 0.
int TestOnEvent(zt_event_t *event) {
  Call("Event " + std::to_string(event->type));
  if (event->type == 100) {  // posted during delivery: waits for the next frame
    zt_event_t later;
    g_program.api->InitEvent(&later, 102);
    g_program.api->PostEvent(&later);
  }
  return 0;
}

// Zeroes the whole record so every field and callback not set here is null or empty, then fills
// the version, texts and five callbacks.
zt_program_t *LoadTestProgram() {
  memset(&g_program, 0, sizeof g_program);
  g_program.version = ZT_VERSION;
  strcpy(g_program.title, "Spine Test");
  strcpy(g_program.version_text, "1.2.3");
  g_program.Init = TestInit;
  g_program.Shutdown = TestShutdown;
  g_program.Update = TestUpdate;
  g_program.Draw = TestDraw;
  g_program.OnEvent = TestOnEvent;
  return &g_program;
}

// The configuration a developer.xml would give: developer mode, everything logged.
void DeveloperConfiguration() {
  auto &settings = ZTDiagnostics::GetSettings();
  settings.developer_mode = true;
  settings.verbose_level = 0;
  settings.file_logging = false;
  // What prog.xml would give the engine's own record.
  zt_program_t &record = ZTCore::Config().record;
  strcpy(record.id, "spine-test");
  strcpy(record.title, "Spine Test");
  strcpy(record.user_dir_name, "Spine Test");
  strcpy(record.version_text, "1.2.3");
  strcpy(record.developer_name, "ZENTA Tests");
}

class SpineTest : public ::testing::Test {
 protected:
  // Engine state lives in globals across tests, so each test resets the call log, Init result,
  // shutdown flag, timing and frame number, and installs the test loader, configuration and
  // scripted message boxes.
  void SetUp() override {
    g_calls.clear();
    g_init_result = true;
    ZTCore::SetProgramLoader(LoadTestProgram);
    ZTServices::SetWindowAndInputEnabled(false);  // no display under the test runner
    ZTCore::SetConfigurationReader(DeveloperConfiguration);
    ScriptedBoxes::Install();
    ZTCore::State().shutdown_signalled = false;
    ZTCore::State().timing = ZTCore::FrameTiming{};
    ZTCore::State().frame_number = 0;
  }
  // Removes the hooks and restores the default shutdown wait, since a test may shorten it or
  // replace the box function.
  void TearDown() override {
    ZTCore::SetProgramLoader(nullptr);
    ZTCore::SetConfigurationReader(nullptr);
    ZTCore::ShutdownWaitSettings() = ZTCore::ShutdownWait{};
    ZTPopup::SetMessageBoxFunction(nullptr);
  }
  // An ASSERT here ends only this helper; the calling test goes on after a failure.
  void StartUp() {
    ASSERT_TRUE(ZTCore::PreInitialize());
    ASSERT_TRUE(ZTCore::Initialize());
  }
  // True when `text` is one of `texts`.
  static bool Logged(const std::vector<std::string> &texts, const std::string &text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

TEST_F(SpineTest, CallbacksRunInFrameOrder) {
  StartUp();
  ZTCore::RunFrame();  // first frame: zero delta, so no Update
  // The pause gives the second frame a positive delta, so Update runs and logs "Update".
  ZTThreading::SleepMilliseconds(2);
  ZTCore::RunFrame();
  ZTCore::Shutdown();
  // Events 100 and 101 from Init arrive in the first frame; 102, posted while 100 was delivered,
  // arrives in the second, before its Update.
  const std::vector<std::string> expected = {"Init",      "Event 100", "Event 101", "Draw",
                                             "Event 102", "Update",    "Draw",      "Shutdown"};
  EXPECT_EQ(g_calls, expected);
}

TEST_F(SpineTest, FailingInitKeepsTheLoopGoing) {
  // Init fails, yet both frames still Draw and Shutdown still runs; the failure is reported
  // through a message box.
  g_init_result = false;
  StartUp();
  ZTCore::RunFrame();
  ZTThreading::SleepMilliseconds(2);
  ZTCore::RunFrame();
  ASSERT_FALSE(ScriptedBoxes::shown.empty());
  EXPECT_EQ(ScriptedBoxes::shown[0].text, "Program initialization failed.");
  ZTCore::Shutdown();
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "Draw"), 2);
  EXPECT_EQ(g_calls.back(), "Shutdown");
}

TEST_F(SpineTest, WorkerPopupIsShownAfterTheFrame) {
  StartUp();
  // Replaced after StartUp so Init is unaffected; Update starts a worker that asks for a popup,
  // then spins until no registered thread runs.
  g_program.Update = [](float) {
    Call("Update");
    ZTThreading::CreateThread(
        "Asker", [](void *) { g_worker_popup_result = ZTPopup::ShowErrorPopup(1, "later"); }, nullptr, 0);
    while (ZTThreading::RunningThreadCount() > 0) ZTThreading::YieldThread();
  };
  // Notes how many callbacks had run when the box appeared, then lets the scripted box answer.
  ZTPopup::SetMessageBoxFunction([](const ZTPopup::MessageBoxRequest &request) {
    g_calls_when_box_shown = g_calls.size();
    return ScriptedBoxes::Show(request);
  });
  ZTCore::RunFrame();
  ZTThreading::SleepMilliseconds(2);
  ZTCore::RunFrame();
  EXPECT_EQ(g_worker_popup_result, 4);
  ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
  EXPECT_EQ(ScriptedBoxes::shown[0].text, "later");
  // The caption joins the program title with " - Warning".
  EXPECT_EQ(ScriptedBoxes::shown[0].caption, "Spine Test - Warning");
  // Shown only once the frame with Update and Draw was over.
  ASSERT_GE(g_calls_when_box_shown, 2u);
  EXPECT_EQ(g_calls[g_calls_when_box_shown - 1], "Draw");
  EXPECT_EQ(g_calls[g_calls_when_box_shown - 2], "Update");
  ZTCore::Shutdown();
}

TEST_F(SpineTest, ShutdownWaitsForAStuckThreadAndListsIt) {
  // Static so the captureless thread function can read it; reset in case the test runs more than
  // once.
  static std::atomic<bool> release{false};
  release = false;
  StartUp();
  ZTCore::ShutdownWaitSettings() = {5, 4};  // 20 ms instead of the product's 12 s
  const int stuck = ZTThreading::CreateThread(
      "Stuck",
      [](void *) {
        while (!release) ZTThreading::SleepMilliseconds(1);
      },
      nullptr, 0);
  // A positive id means the thread was registered.
  ASSERT_GT(stuck, 0);
  // One frame runs with the thread alive before shutdown begins.
  ZTCore::RunFrame();
  // Capture the log as Shutdown writes it.
  static std::vector<std::string> lines;
  lines.clear();
  // A sink that reports no log file existing, accepts creation and keeps every appended text in
  // `lines`.
  struct Sink : ZTLog::LogFileSink {
    bool Exists(const std::string &) override { return false; }
    bool Create(const std::string &, const std::string &) override { return true; }
    bool Append(const std::string &, const std::string &text) override {
      lines.push_back(text);
      return true;
    }
    std::vector<std::string> OpenFileNames() override { return {}; }
  } sink;
  ZTLog::SetFileSink(&sink);
  ZTDiagnostics::GetSettings().file_logging = true;
  // Closing and reopening the log with file logging on makes it write through the sink just
  // installed.
  ZTLog::CloseLog();
  ZTLog::OpenLog();
  // Times Shutdown to check that it waited the whole 5 × 4 = 20 ms before giving up.
  const int64_t start = ZTThreading::MonotonicNanoseconds();
  ZTCore::Shutdown();
  const int64_t waited_ms = (ZTThreading::MonotonicNanoseconds() - start) / 1000000;
  // Detached before the local sink goes out of scope.
  ZTLog::SetFileSink(nullptr);
  // Only now is the stuck thread let go; the loop waits until it has ended so later tests start
  // with no threads.
  release = true;
  while (ZTThreading::RunningThreadCount() > 0) ZTThreading::YieldThread();

  std::string all;
  for (auto &line : lines) all += line;
  EXPECT_GE(waited_ms, 20);
  EXPECT_NE(all.find("[SYSTEM] Waiting for threads to exit... (1 threads)\n"), std::string::npos) << all;
  EXPECT_NE(all.find("[WARNING] Time out: 1 threads left running!\n"), std::string::npos) << all;
  EXPECT_NE(all.find("] List of threads alive:\n"), std::string::npos) << all;
  // The number the thread was given, whatever ran before this test.
  EXPECT_NE(all.find(". 'Stuck' (id " + std::to_string(stuck) + ")\n"), std::string::npos) << all;
  // The time-out report must come before the final shutdown line.
  EXPECT_LT(all.find("Time out"), all.find("Shutdown successful. Closing console and logging."));
  EXPECT_EQ(g_calls.back(), "Shutdown");
}

TEST_F(SpineTest, FrameLimitFromTheCommandLineEndsTheRun) {
  // "--frames 3" stops the run after three frames; RunEngine returns 0 and the program is marked
  // as asked to quit.
  EXPECT_EQ(ZTCore::RunEngine("zenta.exe --frames 3"), 0);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "Draw"), 3);
  EXPECT_EQ(g_calls.back(), "Shutdown");
  EXPECT_TRUE(g_program.quit_requested);
}

TEST_F(SpineTest, NoApplicationDataFolderLeavesTheUserFoldersUnset) {
#ifdef _WIN32
  GTEST_SKIP() << "the shell always answers the application data folder";
#else
  // Without a home the base folders do not all come up: the user folders
  // must not fall back to "/<developer>/<program>" at the root.
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  const std::string data = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  // Both are removed so neither base folder can be found.
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  const bool started = ZTCore::PreInitialize();
  // Restored before the ASSERT so a failure does not leave the variables unset for later tests.
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
  if (!data.empty()) setenv("XDG_DATA_HOME", data.c_str(), 1);
  ASSERT_TRUE(started);
  // An empty base directory means the scheme was left unset.
  EXPECT_EQ(ZTFileSystem::BaseDirectory(ZTFileSystem::SCHEME_USER), "");
  EXPECT_EQ(ZTFileSystem::BaseDirectory(ZTFileSystem::SCHEME_LOGS), "");
  ZTCore::Shutdown();
#endif
}

// The default wait, the product of interval and polls, is 12000 ms.
TEST(ShutdownWait, ProductWaitsTwelveSeconds) {
  ZTCore::ShutdownWait wait;
  EXPECT_EQ(wait.interval_ms * wait.max_polls, 12000);
}

}  // namespace

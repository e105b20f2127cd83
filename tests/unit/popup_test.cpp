/*
 * Tests when the popup layer only logs a message, shows a box, drops it, shows it only once, or
 * queues it from a worker thread. It also tests how answers and button sets map to integer
 * results. Boxes go through the test support's scripted message box, which records each request
 * and replays queued answers. The log history is read back to check what was written. Popups
 * raised on other threads wait in a pending queue until ShowPendingPopups runs, so tests call it
 * before counting shown boxes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/popup.h"
#include "diagnostics/settings.h"
#include "main/config.h"
#include "test_support.h"
#include "threading/clock.h"
#include "threading/thread_registry.h"

namespace {

using ZTPopup::Answer;
using ZTTest::ScriptedBoxes;

class PopupTest : public ZTTest::EngineFixture {};

TEST_F(PopupTest, OutsideDeveloperModeOnlyLogs) {
  ZTDiagnostics::GetSettings().developer_mode = false;
  // Outside developer mode the message is formatted printf-style, logged with ERROR and POPUP
  // tags, and answered with 4 (the same result a Continue answer gives) without a box.
  EXPECT_EQ(ZTPopup::ShowErrorPopup(2, "disk %s", "full"), 4);
  EXPECT_TRUE(ScriptedBoxes::shown.empty());
  EXPECT_EQ(HistoryTexts().back(), "[ERROR] [POPUP] disk full");
  // The engine's fatal messages force the box.
  EXPECT_EQ(ZTPopup::RequestPopup(2, 1, "fatal", true), 1);
  EXPECT_EQ(ScriptedBoxes::shown.size(), 1u);
}

TEST_F(PopupTest, APlainMessageIsShownOnce) {
  // The second identical plain message is not shown again but still answers 1.
  EXPECT_EQ(ZTPopup::ShowErrorPopup(1, "same"), 1);
  EXPECT_EQ(ZTPopup::ShowErrorPopup(1, "same"), 1);
  EXPECT_EQ(ScriptedBoxes::shown.size(), 1u);
  // With explicit buttons the text may come back.
  ZTPopup::RequestPopup(1, 2, "same", false);
  EXPECT_EQ(ScriptedBoxes::shown.size(), 2u);
}

TEST_F(PopupTest, BelowTheVerboseLevelNothingHappens) {
  // With the verbose level at 2, a level-1 popup answers 0 and neither logs nor shows anything.
  ZTDiagnostics::GetSettings().verbose_level = 2;
  const size_t logged = HistoryTexts().size();
  EXPECT_EQ(ZTPopup::ShowErrorPopup(1, "quiet"), 0);
  EXPECT_EQ(HistoryTexts().size(), logged);
  EXPECT_TRUE(ScriptedBoxes::shown.empty());
}

TEST_F(PopupTest, NoPopupsSuppressesEverythingButTheLog) {
  // NO_POPUPS is read as a token of the command-line feature list. Both RequestPopup and
  // ShowPopupNow answer 4 without a box, but the message still reaches the log.
  ZTCore::Config().command_features = "NO_POPUPS";
  EXPECT_EQ(ZTPopup::RequestPopup(2, 0, "hidden", true), 4);
  EXPECT_EQ(ZTPopup::ShowPopupNow(2, 0, "hidden too"), 4);
  EXPECT_TRUE(ScriptedBoxes::shown.empty());
  EXPECT_EQ(HistoryTexts().back(), "[ERROR] [POPUP] hidden");
}

TEST_F(PopupTest, WorkerPopupsWaitForTheEndOfTheFrame) {
  int result = -1;
  // The worker gets 4 at once rather than waiting for an answer. Its popup sits in the pending
  // queue until ShowPendingPopups shows it and empties the queue.
  std::thread([&] { result = ZTPopup::ShowErrorPopup(2, "from a worker"); }).join();
  EXPECT_EQ(result, 4);
  EXPECT_TRUE(ScriptedBoxes::shown.empty());
  EXPECT_EQ(ZTPopup::PendingPopupCount(), 1);
  ZTPopup::ShowPendingPopups();
  ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
  EXPECT_EQ(ScriptedBoxes::shown[0].text, "from a worker");
  EXPECT_EQ(ZTPopup::PendingPopupCount(), 0);
}

TEST_F(PopupTest, ManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      // Each thread sends 50 popups but only 25 distinct texts (i % 25), so 8 threads give 200
      // distinct texts. The count checks that concurrent queuing loses none and drops every
      // repeat.
      for (int i = 0; i < 50; ++i) ZTPopup::ShowErrorPopup(1, "thread %d popup %d", t, i % 25);
    });
  for (auto &thread : threads) thread.join();
  EXPECT_EQ(ZTPopup::PendingPopupCount(), 8 * 25);  // repeats of a text are not queued again
  ZTPopup::ShowPendingPopups();
  EXPECT_EQ(ScriptedBoxes::shown.size(), 8u * 25u);
}

TEST_F(PopupTest, NonBlockingPopupsShowOnTheirOwnThread) {
  ZTCore::Config().command_features = "NON_BLOCKING_POPUPS";
  // A captureless lambda can only reach static state, and the atomic makes the write from the
  // box's thread visible to the test thread.
  static std::atomic<int> shown_on{-1};
  shown_on = -1;
  ZTPopup::SetMessageBoxFunction([](const ZTPopup::MessageBoxRequest &request) {
    shown_on = ZTThreading::CurrentThreadNumber();
    EXPECT_TRUE(request.desktop_owner);
    return Answer::No;
  });
  // With NON_BLOCKING_POPUPS the call answers 1 without waiting for the box. The loop waits until
  // no engine thread is running before checking which thread showed the box.
  EXPECT_EQ(ZTPopup::ShowPopupNow(1, 0, "not waiting"), 1);
  while (ZTThreading::RunningThreadCount() > 0) ZTThreading::YieldThread();
  EXPECT_GT(shown_on, 1);  // an engine thread, not the main one
}

TEST_F(PopupTest, AnswersAndButtons) {
  struct Case {
    Answer answer;
    int result;
  } cases[] = {{Answer::Ok, 1},       {Answer::Yes, 5},      {Answer::No, 6},
               {Answer::TryAgain, 3}, {Answer::Continue, 4}, {Answer::Other, 0}};
  for (const Case &c : cases) {
    ScriptedBoxes::answers = {c.answer};
    EXPECT_EQ(ZTPopup::ShowPopupNow(3, 0, "q"), c.result);
  }
  // With a second argument of 0, ResolveButtons gives 1, 2, 2 and 3 for first arguments 0 to 3. A
  // nonzero second argument is returned as given.
  EXPECT_EQ(ZTPopup::ResolveButtons(0, 0), 1);
  EXPECT_EQ(ZTPopup::ResolveButtons(1, 0), 2);
  EXPECT_EQ(ZTPopup::ResolveButtons(2, 0), 2);
  EXPECT_EQ(ZTPopup::ResolveButtons(3, 0), 3);
  EXPECT_EQ(ZTPopup::ResolveButtons(2, 4), 4);
}

TEST_F(PopupTest, Captions) {
  // With the title setting empty the caption is ZENTA. Level 1 adds a Warning suffix, and levels 2
  // and above add Error.
  EXPECT_EQ(ZTPopup::Caption(0), "ZENTA");
  EXPECT_EQ(ZTPopup::Caption(1), "ZENTA - Warning");
  ZTDiagnostics::GetSettings().title = "Space Trip";
  EXPECT_EQ(ZTPopup::Caption(2), "Space Trip - Error");
  EXPECT_EQ(ZTPopup::Caption(3), "Space Trip - Error");
  ZTDiagnostics::GetSettings().title.clear();
}

#ifndef _WIN32
// A Cancel answer ends the process with -1. The exit status keeps only the low eight bits, so it
// appears as 255.
TEST_F(PopupTest, CancelEndsTheProcessWithMinusOne) {
  EXPECT_EXIT(
      {
        ScriptedBoxes::answers = {Answer::Cancel};
        ZTPopup::ShowPopupNow(1, 0, "warning");
      },
      ::testing::ExitedWithCode(255), "");
}
#endif

}  // namespace

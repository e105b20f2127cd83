// Named calls answered by the online services through CallPlatform.
#include <gtest/gtest.h>

#include <string>

#include "recording_module.h"
#include "services/builtin_modules.h"
#include "services/extension_calls.h"
#include "services/module_host.h"
#include "services_fixture.h"

namespace {

// Each test starts the host with a recording store module placed between the two built-in modules.
// Call turns a null answer from CallPlatform into the text "(null)", so a refused call compares
// like any other answer.
class ExtensionCallsTest : public ZTTest::ServicesFixture {
 protected:
  // The store module declares the given service kinds and answers its own named call "StoreCall"
  // with "from-store". Registration, initialisation and then resolution follow the engine's start.
  // The final RecordingTakeLog empties the log, so each test sees only what its own calls record.
  void StartWithStore(unsigned kinds) {
    RecordingConfig c{};
    c.name = "Steam";
    c.interface_version = 2;
    c.engine_version = ZT_VERSION;
    c.initialise_result = true;
    c.kinds = kinds;
    c.call_name = "StoreCall";
    c.call_answer = "from-store";
    ZTOnline::RegisterModule(ZTOnline::LocalFallbacksModule());
    ZTOnline::RegisterModule(reinterpret_cast<ZTOnline::ExtensionModule *>(RecordingModule(&c)));
    ZTOnline::RegisterModule(ZTOnline::SimulatedModule());
    ZTOnline::InitializeModules();
    ZTOnline::ResolveImplementations();
    RecordingTakeLog();
  }
  std::string Call(const char *name, const char *argument) {
    const char *answer = zt->CallPlatform(name, argument);
    return answer ? answer : "(null)";
  }
};

TEST_F(ExtensionCallsTest, GameCenterCommands) {
  SetFeatures("GAME_CENTER,LEADERBOARDS,ACHIEVEMENTS");
  StartWithStore(1u << ZT_SERVICE_LEADERBOARDS | 1u << ZT_SERVICE_ACHIEVEMENT);
  // Each case gives the argument, the expected answer and the expected log. A missing, negative or
  // non-numeric number is refused with a null answer and records nothing. ShowAchievements records
  // two slots: the list check (achievement 9) and then the list itself for player 0 (achievement
  // 10 0).
  struct Case {
    const char *argument, *answer, *recorded;
  } cases[] = {
      {"IsAvailable", "YES", ""},
      {"UnlockAchievement,first_win", "OK", "achievement 7 0 first_win\n"},
      {"SetAchievementProgress,ach,40", "OK", "achievement 8 0 ach 40\n"},
      {"SetAchievementProgress,ach,-5", "(null)", ""},
      {"SetAchievementProgress,ach", "(null)", ""},
      {"SetAchievementProgress,ach,many", "(null)", ""},
      {"ShowAchievements", "OK", "achievement 9\nachievement 10 0\n"},
      {"SubmitScore,level_1,1200", "OK", "leaderboards 7 0 1200 0 level_1 -1\n"},
      {"SubmitScore,level_1", "(null)", ""},  // no points: nothing submitted
      {"SubmitScore,level_1,12x", "(null)", ""},
      {"ShowLeaderboards,level_2", "OK", "leaderboards 16 0 level_2\n"},
      {"Dance", "(null)", ""},
      {"", "(null)", ""},
  };
  // The log is emptied after every case, so one case's recording cannot leak into the next case's
  // expectation.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(Call("GameCenter", c.argument), c.answer);
    EXPECT_EQ(std::string(RecordingTakeLog()), c.recorded);
  }
  // A null argument is refused like the empty and unknown ones.
  EXPECT_EQ(Call("GameCenter", nullptr), "(null)");
  // Names the services do not handle fall through to the modules' own calls; the store logs its
  // slot 8 with the name and argument.
  EXPECT_EQ(Call("StoreCall", "p"), "from-store");  // the modules' own calls
  EXPECT_EQ(std::string(RecordingTakeLog()), "module 8 StoreCall p\n");
}

// The call needs both the GAME_CENTER feature and a resolved leaderboards service. Either one
// alone leaves IsAvailable answering null.
TEST_F(ExtensionCallsTest, GameCenterNeedsItsFeatureAndAService) {
  SetFeatures("LEADERBOARDS");
  StartWithStore(1u << ZT_SERVICE_LEADERBOARDS);
  EXPECT_EQ(Call("GameCenter", "IsAvailable"), "(null)");
  // The host is stopped before the second start, so the second registration begins from an empty
  // host.
  StopServices();
  SetFeatures("GAME_CENTER");  // no LEADERBOARDS: nothing resolved
  StartWithStore(1u << ZT_SERVICE_LEADERBOARDS);
  EXPECT_EQ(Call("GameCenter", "IsAvailable"), "(null)");
}

// No feature is set here, yet the notification calls reach the store module. A missing or
// non-numeric fourth field becomes a delay of 5, and RemoveAllLocalNotifications logs slot 8.
TEST_F(ExtensionCallsTest, LocalNotifications) {
  StartWithStore(1u << ZT_SERVICE_NOTIFICATION);
  Call("SetLocalNotification", "Title;Text;Open");
  Call("SetLocalNotification", "T;X;A;30");
  Call("SetLocalNotification", "T;X;A;soon");
  Call("RemoveAllLocalNotifications", "");
  EXPECT_EQ(std::string(RecordingTakeLog()),
            "notification 9 Title Text Open 5\n"
            "notification 9 T X A 30\n"
            "notification 9 T X A 5\n"
            "notification 8\n");
  // A 3000-character title is cut to 1023 characters, while the other fields pass through
  // unchanged.
  const std::string long_text(3000, 'q');
  Call("SetLocalNotification", (long_text + ";b;c").c_str());
  EXPECT_EQ(std::string(RecordingTakeLog()), "notification 9 " + std::string(1023, 'q') + " b c 5\n");
}

// The 200 KB file is over the 160KB limit the warning names. Without TEST_EXTENSIONS nothing is
// posted. With it, SEND_OK is posted, and the size warning appears in the history before the alert
// showing the user's message.
TEST_F(ExtensionCallsTest, CustomDialogSendShowsTheSizeWarningFirstAndPostsSendOk) {
  WriteDisk("res/big.png", std::string(200 * 1024, 'x'));
  EXPECT_EQ(Call("GameCustomDialogSend", "name;detail;hello;big.png"), "(null)");
  Deliver();
  EXPECT_TRUE(messages.empty());  // only with TEST_EXTENSIONS
  SetFeatures("TEST_EXTENSIONS");
  ZTOnline::ResetDialogCounter();
  EXPECT_EQ(Call("GameCustomDialogSend", "name;detail;hello;big.png"), "(null)");
  Deliver();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "SEND_OK");
  // A value of -1 means the text was not found; line counts the entries of HistoryTexts.
  int size_line = -1, alert_line = -1, line = 0;
  for (const std::string &text : HistoryTexts()) {
    // The log keeps each line of a popup text as its own line.
    if (text.find("File 'big.png' is too large! It can be max 160KB.") != std::string::npos) size_line = line;
    if (text.find("User message: 'hello'") != std::string::npos) alert_line = line;
    ++line;
  }
  EXPECT_GE(size_line, 0);
  EXPECT_GT(alert_line, size_line);
  // With TEST_EXTENSIONS still set, this availability call answers YES.
  EXPECT_EQ(Call("Facebook_IsAvailable", ""), "YES");
}

}  // namespace

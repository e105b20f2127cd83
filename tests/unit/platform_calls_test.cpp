/*
 * Tests the platform-call entry point and the command-line language lookup. The entry point takes
 * a call name and an argument string and answers a C string or null. Each test runs in the engine
 * fixture, whose scripted message boxes record every popup shown. That lets a test check both the
 * answer and exactly which popups appeared. Settings and configuration are global, so tests that
 * depend on them assign the values they need before calling.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "diagnostics/settings.h"
#include "main/config.h"
#include "main/engine.h"
#include "main/platform_calls.h"
#include "main/program_config.h"
#include "main/root_table.h"
#include "test_support.h"

namespace {

using ZTTest::ScriptedBoxes;

class PlatformCallsTest : public ZTTest::EngineFixture {};

// Null comes back for an unknown call name, for a null name and argument, and for an unknown key
// of a known call.
TEST_F(PlatformCallsTest, UnknownNamesAnswerNull) {
  EXPECT_EQ(ZTCore::CallPlatform("NoSuchCall", "x"), nullptr);
  EXPECT_EQ(ZTCore::CallPlatform(nullptr, nullptr), nullptr);
  EXPECT_EQ(ZTCore::CallPlatform("PlatformInfo", "NoSuchKey"), nullptr);
}

TEST_F(PlatformCallsTest, LanguageComesFromTheCommandLine) {
  // Each case pairs a whole command line with the expected language code. Words match only in
  // exact case. When two language words appear, the first matching entry of the lookup table wins,
  // whatever their order on the line.
  struct Case {
    const char *command_line, *language;
  } cases[] = {
      {"game.exe", "en"},
      {"game.exe -lang German", "de"},
      {"game.exe Mandarin", "zh-TW"},
      {"game.exe Chinese", "zh-CN"},
      {"game.exe English German", "en"},  // English comes first in the table
      {"game.exe French Arabic", "ar"},   // the table's order decides, not the line's
      {"game.exe german", "en"},          // case-sensitive
  };
  for (const Case &c : cases)
    EXPECT_STREQ(ZTCore::LanguageFromCommandLine(c.command_line), c.language) << c.command_line;
}

TEST_F(PlatformCallsTest, DatesAndPlatform) {
  // Only the shape of the date is checked (four digits, then two, then two), since the value
  // depends on the clock.
  EXPECT_TRUE(std::regex_match(ZTCore::CallPlatform("GetDate", nullptr), std::regex(R"(\d{4}-\d\d-\d\d)")));
  EXPECT_TRUE(
      std::regex_match(ZTCore::CallPlatform("GetTimeStamp", nullptr), std::regex(R"(\d{4}-\d\d-\d\d:\d\d-\d\d)")));
  EXPECT_STREQ(ZTCore::CallPlatform("PlatformInfo", "PlatformId"), "WINDOWS");
  EXPECT_STREQ(ZTCore::CallPlatform("PlatformInfo", "ScreenSizeId"), "LARGE");
  EXPECT_STREQ(ZTCore::CallPlatform("ProgramInfo", "ProgramId"), "null");
  // A removed key answers null and shows exactly one popup naming it, so the popup count is
  // asserted before its text is read.
  EXPECT_EQ(ZTCore::CallPlatform("PlatformInfo", "OSMajor"), nullptr);
  ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
  EXPECT_EQ(ScriptedBoxes::shown[0].text, "PlatformInfo.OSMajor is removed.");
}

TEST_F(PlatformCallsTest, ShowPopupIsALevelZeroPopup) {
  auto &settings = ZTDiagnostics::GetSettings();
  settings.verbose_level = 2;  // the default: level 0 is below it
  // With the verbose level at 2, a level-0 popup is filtered out: the answer is null and no box is
  // shown.
  EXPECT_EQ(ZTCore::CallPlatform("ShowPopup", "OK_CANCEL,Retry?"), nullptr);
  EXPECT_TRUE(ScriptedBoxes::shown.empty());
  settings.verbose_level = 0;
  settings.developer_mode = false;
  // At level 0 but outside developer mode, no box is shown and the call answers CONTINUE without
  // asking.
  EXPECT_STREQ(ZTCore::CallPlatform("ShowPopup", "OK_CANCEL,Retry?"), "CONTINUE");
  EXPECT_TRUE(ScriptedBoxes::shown.empty());
  settings.developer_mode = true;
  // In developer mode the scripted Yes comes back as YES. The text after the first comma is the
  // message, and the YES_NO_CANCEL prefix gives three buttons.
  ScriptedBoxes::answers = {ZTPopup::Answer::Yes};
  EXPECT_STREQ(ZTCore::CallPlatform("ShowPopup", "YES_NO_CANCEL,Save?"), "YES");
  ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
  EXPECT_EQ(ScriptedBoxes::shown[0].text, "Save?");
  EXPECT_EQ(ScriptedBoxes::shown[0].buttons, 3);
}

TEST_F(PlatformCallsTest, WithoutAVariantBothLookupsSayWhichIsMissing) {
  // No prog.xml was read in this process: no variant was selected.
  ZTCore::Config().force_variant = "";
  // Both lookups fail, and each shows a popup naming the variant it looked for: WINDOWS when
  // force_variant is empty, LINUX when it is forced.
  EXPECT_EQ(ZTCore::RootTable()->GetVariantParameter("name"), nullptr);
  ZTCore::Config().force_variant = "LINUX";
  EXPECT_EQ(ZTCore::CallPlatform("GetProductValue", "name"), nullptr);
  ASSERT_EQ(ScriptedBoxes::shown.size(), 2u);
  EXPECT_EQ(ScriptedBoxes::shown[0].text, "Missing platform variant 'WINDOWS' in 'res://prog.xml'.");
  EXPECT_EQ(ScriptedBoxes::shown[1].text, "Missing platform variant 'LINUX' in 'res://prog.xml'.");
  // A null parameter name answers null without another popup, so the count stays at two.
  EXPECT_EQ(ZTCore::RootTable()->GetVariantParameter(nullptr), nullptr);
  EXPECT_EQ(ScriptedBoxes::shown.size(), 2u);
}

}  // namespace

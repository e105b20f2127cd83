/*
 * Tests for the file log sink. OpenFileLog closes any open log, sets the diagnostics settings and
 * command features, and then installs LogFileSink, so each configuration in a test starts from a
 * closed log. The tests then drive ZTLog directly and check what landed on disk under the
 * fixture's root: the banner and line format, truncation on a new run, timestamped developer names
 * with their numeric suffixes, the features that fix or move the name, and the list of files left
 * open at close. TearDown undoes the sink and features so that no setting carries into the next
 * test.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "diagnostics/settings.h"
#include "filesystem/log_file.h"
#include "fs_fixture.h"
#include "main/config.h"

using namespace ZTFileSystem;

namespace {

class LogFileTest : public ZTTest::FileSystemFixture {
 protected:
  // The previous log is closed before the settings change, and the sink is installed last, after
  // everything it reads has been set. The program id "My Game" appears as "My-Game" in the file
  // names the tests expect.
  void OpenFileLog(bool developer_mode, const std::string &features = "") {
    ZTLog::CloseLog();
    auto &settings = ZTDiagnostics::GetSettings();
    settings.developer_mode = developer_mode;
    settings.file_logging = true;
    settings.program_id = "My Game";
    ZTCore::Config().command_features = features;
    ZTLog::SetFileSink(LogFileSink());
  }
  // Closes the log and drops the sink before the base TearDown, so nothing writes into the
  // temporary folder while it is being removed.
  void TearDown() override {
    ZTLog::CloseLog();
    ZTLog::SetFileSink(nullptr);
    ZTCore::Config().command_features = "";
    FileSystemFixture::TearDown();
  }
  const std::string logs = "appdata/Studio/Game/logs/";
};

TEST_F(LogFileTest, FileHasTheBannerAndOneLinePerMessage) {
  OpenFileLog(false);
  ZTLog::OpenLog();
  ASSERT_TRUE(ZTLog::IsOpen());
  ZTLog::Log(2, "first problem");
  // A message that spans lines is split, and each line gets its own level prefix.
  ZTLog::Log(3, "two\nlines");
  const std::string text = ReadDisk(logs + "My-Game.log");
  ASSERT_NE(text, "<missing>");
  // The banner must open the file at offset 0; a line of 64 dashes separates it from the messages.
  EXPECT_EQ(text.rfind("Tallow ZT (API 15.66.06 + core 2342, built ", 0), 0u) << text;
  EXPECT_NE(text.find("\n" + std::string(64, '-') + "\n"), std::string::npos);
  EXPECT_NE(text.find("[ERROR] first problem\n"), std::string::npos);
  EXPECT_NE(text.find("[SYSTEM] two\n"), std::string::npos);
  EXPECT_NE(text.find("[SYSTEM] lines\n"), std::string::npos);
  // Each line is written, flushed and closed: nothing holds the file. So it
  // can be removed (Windows refuses while a handle is open), and the next
  // line lands in a new file rather than in a handle to the removed one.
  ASSERT_EQ(std::remove(Native(logs + "My-Game.log").c_str()), 0);
  ZTLog::Log(2, "after removal");
  const std::string again = ReadDisk(logs + "My-Game.log");
  EXPECT_NE(again.find("[ERROR] after removal\n"), std::string::npos) << again;
  EXPECT_EQ(again.find("first problem"), std::string::npos) << again;
}

// Writing an old run's content first shows that opening the log starts the file empty rather than
// appending.
TEST_F(LogFileTest, ASecondRunTruncates) {
  WriteDisk(logs + "My-Game.log", "old run\n");
  OpenFileLog(false);
  ZTLog::OpenLog();
  EXPECT_EQ(ReadDisk(logs + "My-Game.log").find("old run"), std::string::npos);
}

// In developer mode the name is the program stem plus year, month, day, hour and minute. A taken
// name gets the first free suffix counting from -1, so a gap at -2 is used even when -3 exists.
TEST_F(LogFileTest, DeveloperNamesTakeTheFirstFreeSuffix) {
  OpenFileLog(true);
  const std::string stem = "My-Game-2026-03-04-05-06";
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://" + stem + ".log");
  WriteDisk(logs + stem + ".log", "");
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://" + stem + "-1.log");
  WriteDisk(logs + stem + "-1.log", "");
  WriteDisk(logs + stem + "-3.log", "");
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://" + stem + "-2.log");
  for (int i = 2; i <= 99; ++i) WriteDisk(logs + stem + "-" + std::to_string(i) + ".log", "");
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://" + stem + "-99.log");  // reused
}

TEST_F(LogFileTest, FeaturesMoveOrFixTheName) {
  OpenFileLog(true, "FIXED_LOGNAME");
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "logs://My-Game.log");
  OpenFileLog(false, "LOGS_IN_WORKING_DIR");
  EXPECT_EQ(ZTLog::LogFileName(2026, 3, 4, 5, 6), "res://My-Game.log");
  ZTLog::OpenLog();
  ZTLog::Log(2, "beside the executable");
  EXPECT_NE(ReadDisk("res/My-Game.log").find("beside the executable"), std::string::npos);
}

// The file is opened while the log is open and closed only after CloseLog, so the close-time
// report must list it by its API path.
TEST_F(LogFileTest, FilesLeftOpenAreListedAtClose) {
  OpenFileLog(true, "FIXED_LOGNAME");
  ZTLog::OpenLog();
  zt_file_t *file = OpenFile("user://left.txt", "w");
  ASSERT_NE(file, nullptr);
  ZTLog::CloseLog();
  CloseFile(file);
  const std::string text = ReadDisk(logs + "My-Game.log");
  EXPECT_NE(text.find("1 files left open.."), std::string::npos) << text;
  EXPECT_NE(text.find("[WARNING] File 'user://left.txt' left open."), std::string::npos) << text;
}

}  // namespace

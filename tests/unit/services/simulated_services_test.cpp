// Simulated leaderboards, cloud and social services.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "services/cloud_file.h"
#include "services/module_host.h"
#include "services/simulated_services.h"
#include "services_fixture.h"

namespace {

using ZTOnline::SimulatedLeaderboardsImplementation;

// The file the simulated cloud is saved to in the test's app-data folder.
constexpr const char *kCloudFile = "appdata/Studio/Game/simulated.cloud";

class SimulatedServicesTest : public ZTTest::ServicesFixture {
 protected:
  // A fixed seed makes the fake scores the same on every run. Zero latency lets one Frame post the
  // pending answers.
  void SetUp() override {
    ServicesFixture::SetUp();
    ZTOnline::SeedSimulation(1234);
    ZTOnline::SetSimulatedLatency(0);
  }
  // The cast holds only when the simulated leaderboards are resolved, so callers first check for
  // null.
  SimulatedLeaderboardsImplementation *Leaderboards() {
    return static_cast<SimulatedLeaderboardsImplementation *>(ZTOnline::Resolved(ZT_SERVICE_LEADERBOARDS));
  }
};

TEST_F(SimulatedServicesTest, FakeCategoriesAreOrderedWithDistinctLocalPlayers) {
  SimulatedLeaderboardsImplementation simulated;
  simulated.Initialize();
  // Adding "c" again replaces the previous category, since its size always equals the latest
  // count. Scores keep the category's order, there are up to four distinct local players, and the
  // first record returned belongs to another player.
  for (int count : {0, 1, 3, 4, 5, 2000}) {
    for (bool lowest_first : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (lowest_first ? " lowest first" : ""));
      simulated.AddCategory("c", count, lowest_first);
      const auto &scores = simulated.Find("c")->scores;
      ASSERT_EQ(int(scores.size()), count);
      std::set<int> locals;
      for (size_t i = 0; i < scores.size(); ++i) {
        if (i) {
          EXPECT_TRUE(lowest_first ? scores[i - 1].points <= scores[i].points
                                   : scores[i - 1].points >= scores[i].points);
        }
        if (scores[i].first_name == ZTOnline::kLocalPlayer) locals.insert(scores[i].number);
      }
      EXPECT_EQ(int(locals.size()), std::min(count, 4));
      const auto records = simulated.Records("c", 1, 3);
      ASSERT_EQ(int(records.size()), std::min(count, 3));
      if (count) {
        EXPECT_EQ(std::string(records[0].id).rfind("OTHER_PLAYER_", 0), 0u);
      }
    }
  }
}

// The submitted score and both requests return 1 at once, but nothing is delivered until Frame
// runs.
TEST_F(SimulatedServicesTest, AnswersArePostedByTheFrameUpdateNotInsideTheCall) {
  WriteDisk("res/leaderboards/leaderboards.xml",
            "<?xml version=\"1.0\"?><root><array id=\"CATEGORIES\"><node id=\"high\"/></array></root>");
  SetFeatures("LEADERBOARDS,SIMULATED_LEADERBOARDS");
  StartServices();
  ASSERT_NE(Leaderboards(), nullptr);
  Leaderboards()->AddCategory("high", 50, false);
  zt_score_t score{};
  // Beating all 50 fake scores makes 51 in total, with the local player at rank 1.
  score.points = 1 << 30;  // beats every fake score
  score.data_length = 2;
  score.data[1] = 42;
  EXPECT_EQ(zt->leaderboards->SubmitScore(0, &score, "high"), 1);
  EXPECT_EQ(zt->leaderboards->RequestScoresAroundUserRank(3, 5, "high"), 1);
  EXPECT_EQ(zt->leaderboards->RequestScores(1, 2, 0, "high"), 1);
  Deliver();
  EXPECT_TRUE(answers.empty());
  Frame();
  Deliver();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].total, 51);
  const int rank = Leaderboards()->RankOfLocalPlayer("high", 3);
  // The five scores around the player start two ranks above theirs, but never before rank 1. For
  // rank 1 the answer starts at 1; for rank 10 it would start at 8.
  EXPECT_EQ(answers[0].first_rank, std::max(1, rank - 2));
  ASSERT_EQ(answers[1].count, 2);
  EXPECT_EQ(answers[1].scores[0].points, 1 << 30);
  EXPECT_STREQ(answers[1].scores[0].player, "Local Player 0");
  EXPECT_EQ(answers[1].scores[0].data[1], 42);
  EXPECT_STREQ(zt->CallPlatform("GetPlayerOnlineID", ""), "SimulatedPlayer");

  // An unknown category is refused at once with 0 and a report, rather than answered on the next
  // frame.
  EXPECT_EQ(zt->leaderboards->RequestScores(1, 2, 0, "unknown"), 0);
  EXPECT_TRUE(Reported("Unknown leaderboard category 'unknown'."));

  // The offline feature takes effect on a service that is already running. The request is still
  // accepted, and the error arrives at the next Frame with its reason.
  SetFeatures("LEADERBOARDS,SIMULATED_LEADERBOARDS,SIMULATED_SERVICES_OFFLINE");
  answers.clear();
  EXPECT_EQ(zt->leaderboards->RequestScores(1, 2, 0, "high"), 1);
  Frame();
  Deliver();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result, ZT_LEADERBOARD_ERROR);
  EXPECT_EQ(answers[0].reason, "Simulated service is offline.");
}

TEST_F(SimulatedServicesTest, CloudEntriesAreSavedAndReadBack) {
  SetFeatures("SIMULATED_CLOUD");
  StartServices();
  // Each Store writes the file at once, so it is read here before the services stop.
  EXPECT_EQ(zt->cloud->Store("a", "xyz", 3), 1);
  EXPECT_EQ(zt->cloud->Store("b", "", 0), 1);
  EXPECT_EQ(zt->cloud->Store("a", "12", 2), 1);  // replaces
  // The replaced "a" keeps its place ahead of "b" with only its new two bytes. The length is given
  // explicitly because the expected bytes contain zeros.
  const std::string expected(
      "SIMULATED_CLOUD\0\2\0\0\0a\0\2\0\0\0"
      "12"
      "b\0\0\0\0\0",
      16 + 4 + 8 + 6);
  EXPECT_EQ(ReadDisk(kCloudFile), expected);
  StopServices();

  StartServices();
  char buffer[8] = {};
  // Load returns the stored length, 2, but writes only the one byte that fits, so buffer[1] stays
  // 0.
  EXPECT_EQ(zt->cloud->Load("a", buffer, 1), 2);  // the whole length, the bytes that fit
  EXPECT_EQ(buffer[0], '1');
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(zt->cloud->Load("missing", buffer, 8), -1);
  SetFeatures("SIMULATED_CLOUD,SIMULATED_SERVICES_OFFLINE");
  // While offline, Store fails, and the file is left as it was.
  EXPECT_EQ(zt->cloud->Store("c", "1", 1), 0);
  EXPECT_EQ(ReadDisk(kCloudFile), expected);
}

TEST_F(SimulatedServicesTest, UnreadableCloudFilesAreSetAsideNotOverwritten) {
  const std::string wrong_magic = "SIMULATED_CLOUX" + std::string(1, '\0') + std::string(4, '\0');
  const std::string count_too_big = "SIMULATED_CLOUD" + std::string(1, '\0') + "\xff\xff\xff\x7f";
  // An unreadable file gives -1 on Load but still lets Store succeed. The old bytes are set aside
  // as ".damaged-1", and that copy is removed each round, so the next file takes the same name.
  for (const std::string &bytes : {wrong_magic, count_too_big}) {
    WriteDisk("appdata/Studio/Game/simulated.cloud", bytes);
    SetFeatures("SIMULATED_CLOUD");
    StartServices();
    EXPECT_EQ(zt->cloud->Load("a", nullptr, 0), -1);
    EXPECT_EQ(zt->cloud->Store("a", "1", 1), 1);
    StopServices();
    const std::string aside = ReadDisk(std::string(kCloudFile) + ".damaged-1");
    EXPECT_EQ(aside, bytes);
    std::filesystem::remove(Native(std::string(kCloudFile) + ".damaged-1"));
  }
}

// An empty name and data with a zero byte both survive a write and parse. Cutting the file at any
// length, or adding one byte, makes the parse fail.
TEST_F(SimulatedServicesTest, CloudFileParserChecksEveryLength) {
  std::vector<ZTOnline::CloudEntry> entries{{"one", std::string("\0\1", 2)}, {"", "x"}};
  const std::string file = ZTOnline::WriteCloudFile(entries);
  std::vector<ZTOnline::CloudEntry> back;
  ASSERT_TRUE(ZTOnline::ParseCloudFile(file, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].data, std::string("\0\1", 2));
  for (size_t cut = 0; cut < file.size(); ++cut)
    EXPECT_FALSE(ZTOnline::ParseCloudFile(file.substr(0, cut), back)) << cut;
  EXPECT_FALSE(ZTOnline::ParseCloudFile(file + "x", back));
}

}  // namespace

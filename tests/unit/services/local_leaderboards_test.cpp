// Local leaderboards through zt->leaderboards: ranking, the best 100 per
// category, the saved file and what happens when it is damaged or cannot be
// written.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "data/data_manager.h"
#include "data/protected_file.h"
#include "diagnostics/settings.h"
#include "filesystem/atomic_save.h"
#include "services_fixture.h"

namespace {

// The file the local database is saved to in the test's app-data folder. Damaged copies keep this
// name with ".damaged-N" appended.
constexpr const char *kFile = "appdata/Studio/Game/leaderboards-db.xml";

using ZTTest::LeaderboardAnswer;

// SetUp writes three categories. "fast" sorts lowest first and carries a title parameter, and
// "1st_level" starts with a digit, which Login reports in developer mode.
class LocalLeaderboardsTest : public ZTTest::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    WriteDisk("res/leaderboards/leaderboards.xml",
              "<?xml version=\"1.0\"?><root><array id=\"CATEGORIES\">"
              "<node id=\"high\"/>"
              "<node id=\"fast\" sort=\"LOWEST_SCORE_FIRST\" title=\"Fastest\"/>"
              "<node id=\"1st_level\"/>"
              "</array></root>");
    SetFeatures("LEADERBOARDS,LOCAL_LEADERBOARDS");
  }
  void TearDown() override {
    // The save fault limit is lifted in TearDown, so a fault injected by one test cannot make a
    // later test's saves fail.
    ZTFileSystem::SetSaveFaultAfter(SIZE_MAX);
    ServicesFixture::TearDown();
  }
  // A score whose one data byte tells which submit it was.
  void Submit(const char *category, int points, int mark = -1) {
    zt_score_t score{};
    score.points = points;
    if (mark >= 0) {
      score.data[0] = uint8_t(mark);
      score.data_length = 1;
    }
    zt->leaderboards->SubmitScore(0, &score, category);
  }
  // Each request must be accepted (return 1) and must produce exactly one answer after Deliver. If
  // no answer arrives, a default answer with count 0 is returned, so the caller's ASSERT on count
  // fails instead of indexing an empty vector.
  LeaderboardAnswer Request(int first, int count, const char *category, int filter = 0) {
    answers.clear();
    EXPECT_EQ(zt->leaderboards->RequestScores(first, count, filter, category), 1);
    Deliver();
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? LeaderboardAnswer{} : answers[0];
  }
};

TEST_F(LocalLeaderboardsTest, KeepsTheBestHundredAndAnswersRankRanges) {
  StartServices();
  // Since 37 and 150 share no factor, i * 37 % 150 visits every value from 0 to 149 once, and i %
  // 200 is just i here. Only the best 100 (50..149) survive, so ranks 1..10 hold 149 down to 140.
  for (int i = 0; i < 150; ++i) Submit("high", (i * 37) % 150, i % 200);  // every value 0..149 once
  LeaderboardAnswer top = Request(1, 10, "high");
  EXPECT_EQ(top.result, ZT_LEADERBOARD_SCORES);
  EXPECT_EQ(top.total, 100);
  ASSERT_EQ(top.count, 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(top.scores[i].points, 149 - i);
    EXPECT_EQ(top.scores[i].rank, i + 1);
    EXPECT_EQ(top.scores[i].data_length, 1);
  }
  // 95..105 of 100: the six that exist.
  LeaderboardAnswer tail = Request(95, 11, "high");
  EXPECT_EQ(tail.first_rank, 95);
  ASSERT_EQ(tail.count, 6);
  EXPECT_EQ(tail.scores[5].points, 50);  // 0..49 were removed
  EXPECT_EQ(tail.scores[5].rank, 100);
}

// The first 100 submits are two fives (marks 0 and 1) and 98 hundreds. A third five makes 101
// scores, and the worst, last-appended five (mark 200) is dropped, leaving marks 0 and 1 at ranks
// 99 and 100.
TEST_F(LocalLeaderboardsTest, TheHundredAndFirstRemovesTheWorstLastAppendedAmongEquals) {
  StartServices();
  for (int i = 0; i < 100; ++i) Submit("high", i < 2 ? 5 : 100, i);
  Submit("high", 5, 200);  // three fives now: the last one goes
  LeaderboardAnswer high = Request(99, 2, "high");
  ASSERT_EQ(high.count, 2);
  EXPECT_EQ(high.scores[0].data[0], 0);  // equal scores keep file order
  EXPECT_EQ(high.scores[1].data[0], 1);

  // For "fast", mark 7 holds 900 and the rest hold 10 + i. A second 900 is the 101st score, and it
  // is the later 900 that goes, so rank 100 keeps mark 7 and rank 1 holds 10.
  for (int i = 0; i < 100; ++i) Submit("fast", i == 7 ? 900 : 10 + i, i);
  Submit("fast", 900, 201);  // lower is better: the last 900 goes
  // Asking for 200 ranks answers only the 100 that exist.
  LeaderboardAnswer fast = Request(1, 200, "fast");
  EXPECT_EQ(fast.total, 100);
  EXPECT_EQ(fast.scores[0].points, 10);
  EXPECT_EQ(fast.scores[99].points, 900);
  EXPECT_EQ(fast.scores[99].data[0], 7);
}

TEST_F(LocalLeaderboardsTest, RequestEdges) {
  StartServices();
  // Seven scores, 10 to 70. In each case total stays 7. first_rank is compared only when scores
  // come back, since an empty answer carries none to check.
  for (int i = 1; i <= 7; ++i) Submit("high", i * 10);
  struct Case {
    int first, count;
    int expect_first, expect_count;
  } cases[] = {
      {5, 10, 5, 3},                   // ranks 5..14 of 7: 5, 6, 7
      {0, 2, 1, 2},                    // below 1 starts at 1
      {-5, 1, 1, 1},                   //
      {3, 0, 3, 0},                    // no count: no scores
      {3, -4, 3, 0},                   //
      {8, 5, 8, 0},                    // past the end
      {INT_MAX, INT_MAX, INT_MAX, 0},  // the end does not overflow
      {2, INT_MAX, 2, 6},              //
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.count));
    LeaderboardAnswer a = Request(c.first, c.count, "high");
    EXPECT_EQ(a.total, 7);
    EXPECT_EQ(a.count, c.expect_count);
    if (c.expect_count) {
      EXPECT_EQ(a.first_rank, c.expect_first);
      EXPECT_EQ(a.scores[0].rank, c.expect_first);
    }
  }
  // The local service has no friends, so the friends filter answers no scores but echoes the
  // filter back.
  LeaderboardAnswer friends = Request(1, 5, "high", ZT_LEADERBOARD_FRIENDS);
  EXPECT_EQ(friends.count, 0);
  EXPECT_EQ(friends.filter, ZT_LEADERBOARD_FRIENDS);
  // An unknown category is still accepted (Request expects 1) and answered with zero scores plus a
  // report.
  LeaderboardAnswer absent = Request(1, 5, "nothing_here");
  EXPECT_EQ(absent.count, 0);
  EXPECT_TRUE(Reported("No scores in category 'nothing_here', returning 0 scores."));
}

TEST_F(LocalLeaderboardsTest, DataIsStoredAsNumbersAndClamped) {
  // Developer mode saves plain XML, so the test can search the file for the data attribute.
  ZTDiagnostics::GetSettings().developer_mode = true;  // plain file
  StartServices();
  zt_score_t score{};
  score.points = 3;
  score.data[0] = 1, score.data[1] = 2, score.data[2] = 3;
  score.data_length = 3;
  zt->leaderboards->SubmitScore(0, &score, "high");
  // SubmitScore writes the new score's id back into the caller's struct.
  EXPECT_NE(std::string(score.id), "");  // the caller learns the score's id
  EXPECT_NE(ReadDisk(kFile).find("data=\"1 2 3\""), std::string::npos) << ReadDisk(kFile);
  // The same struct is reused: a negative length is stored as 0, and 1000 is clamped to
  // ZT_SCORE_DATA_SIZE.
  score.data_length = -4;
  zt->leaderboards->SubmitScore(0, &score, "fast");
  score.data_length = 1000;
  zt->leaderboards->SubmitScore(0, &score, "1st_level");
  EXPECT_EQ(Request(1, 1, "high").scores[0].data_length, 3);
  EXPECT_EQ(Request(1, 1, "fast").scores[0].data_length, 0);
  EXPECT_EQ(Request(1, 1, "1st_level").scores[0].data_length, ZT_SCORE_DATA_SIZE);
}

TEST_F(LocalLeaderboardsTest, ScoresComeBackNextRunProtectedOutsideDeveloperMode) {
  // The file is protected outside developer mode and plain inside it. Either way the score and its
  // data byte return on the next start, and no read failure is reported.
  for (bool developer : {false, true}) {
    SCOPED_TRACE(developer);
    ZTDiagnostics::GetSettings().developer_mode = developer;
    StartServices();
    Submit("high", developer ? 77 : 66, 4);
    StopServices();
    const std::string bytes = ReadDisk(kFile);
    EXPECT_EQ(ZTData::IsProtectedFile(bytes.data(), bytes.size()), !developer);
    std::string plain = bytes;
    if (!developer) {
      // UnprotectFile writes the plain XML into plain.
      ASSERT_TRUE(ZTData::UnprotectFile(bytes.data(), bytes.size(), plain));
    }
    EXPECT_NE(plain.find(developer ? "points=\"77\"" : "points=\"66\""), std::string::npos) << plain;

    StartServices();
    LeaderboardAnswer again = Request(1, 10, "high");
    ASSERT_GE(again.count, 1);
    EXPECT_EQ(again.scores[0].points, developer ? 77 : 66);
    EXPECT_EQ(again.scores[0].data[0], 4);
    StopServices();
  }
  EXPECT_FALSE(Reported("could not be read"));
}

TEST_F(LocalLeaderboardsTest, ADamagedFileIsSetAsideByteIdentical) {
  // The node is never closed, so the file cannot be parsed.
  const std::string damaged = "<root><array id=\"high\"><node player=\"x\" points=\"5\"></root>";
  WriteDisk(kFile, damaged);
  StartServices();
  EXPECT_EQ(ReadDisk(std::string(kFile) + ".damaged-1"), damaged);
  EXPECT_TRUE(Reported("It was set aside as 'user://leaderboards-db.xml.damaged-1'"));
  Submit("high", 12);
  StopServices();
  // A second damaged file takes the next number; the first is untouched.
  WriteDisk(kFile, "MAPLE_GROVE_9");
  StartServices();
  EXPECT_EQ(ReadDisk(std::string(kFile) + ".damaged-1"), damaged);
  EXPECT_EQ(ReadDisk(std::string(kFile) + ".damaged-2"), "MAPLE_GROVE_9");
}

// Developer mode keeps the file plain, so its bytes can be compared and searched.
TEST_F(LocalLeaderboardsTest, AFailedSaveKeepsTheOldFileAndRetries) {
  ZTDiagnostics::GetSettings().developer_mode = true;
  StartServices();
  Submit("high", 1);
  const std::string before = ReadDisk(kFile);
  // The injected fault makes the next save fail. The earlier file must survive unchanged, while
  // the new score stays in memory.
  ZTFileSystem::SetSaveFaultAfter(10);
  Submit("high", 2);
  EXPECT_EQ(ReadDisk(kFile), before);
  EXPECT_EQ(Request(1, 5, "high").count, 2);  // still in memory
  ZTFileSystem::SetSaveFaultAfter(SIZE_MAX);
  // With faults lifted, the save at shutdown writes both scores.
  StopServices();  // shutdown retries
  EXPECT_NE(ReadDisk(kFile).find("points=\"2\""), std::string::npos);
}

TEST_F(LocalLeaderboardsTest, LoginChecksCategoryIdsInDeveloperModeEvenWhenLoggedIn) {
  ZTDiagnostics::GetSettings().developer_mode = true;
  StartServices();
  // In developer mode, Login checks the category ids even though it returns the logged-in state at
  // once.
  EXPECT_EQ(zt->leaderboards->Login(0), 2);  // the local service is always logged in
  EXPECT_TRUE(Reported("Leaderboard category id '1st_level' has to start with an English alphabet."));
  // Category indices start at 0 in file order, so index 3 is past the end and gives null.
  EXPECT_EQ(zt->leaderboards->GetCategoryCount(), 3);
  EXPECT_STREQ(zt->leaderboards->GetCategoryId(1), "fast");
  EXPECT_EQ(zt->leaderboards->GetCategoryId(3), nullptr);
  EXPECT_EQ(zt->leaderboards->GetCategoryIndex("1st_level"), 2);
  EXPECT_EQ(zt->leaderboards->IsLowestScoreFirst("fast"), 1);
  EXPECT_EQ(zt->leaderboards->IsLowestScoreFirst("high"), 0);
  // Category parameters are read from the attributes of the category's node.
  EXPECT_STREQ(zt->leaderboards->GetCategoryParameter("fast", "title"), "Fastest");
}

}  // namespace

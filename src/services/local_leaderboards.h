// Local leaderboards: the best 100 scores per category, kept in
// "user://leaderboards-db.xml" (scrambled outside developer mode). Scores
// live in memory in file order; every submit saves the whole file through a
// temporary that replaces it, and a failed save is retried by the next
// submit and at shutdown. A file that exists but does not load is set aside
// as "<file>.damaged-<n>", never overwritten.
// Threads: the API calls come from the main thread; the scores are guarded
// by the mutex "LOCAL_LEADERBOARDS".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "services/service_interfaces.h"

struct DMDatabase;
struct zt_mutex_t;

namespace ZTOnline {

inline constexpr int kLocalScoresPerCategory = 100;

struct LocalScore {
  std::string player;
  int32_t points = 0;
  std::vector<uint8_t> data;
};

struct LocalCategory {
  std::string id;
  std::vector<LocalScore> scores;  // file order
};

// The scores without files: what the database holds and how it is ranked.
class LocalScoreTable {
 public:
  // False when the database's shape is not a score file (then nothing is kept).
  bool Load(const DMDatabase *database);
  DMDatabase *ToDatabase(const char *path) const;  // the caller destroys it
  // Appends, then removes the worst beyond 100: the lowest (highest when
  // lower is better), the last appended among equals.
  void Add(const char *category, const LocalScore &score, bool lowest_first);
  const LocalCategory *Find(const char *category) const;
  // The category ranked best first (stable: equal scores keep file order),
  // as records with ids "%x" of their file position.
  std::vector<zt_score_t> Ranked(const LocalCategory &category, bool lowest_first) const;
  const std::vector<LocalCategory> &Categories() const { return categories_; }

 private:
  std::vector<LocalCategory> categories_;
};

class LocalLeaderboardsImplementation final : public LeaderboardsImplementation {
 public:
  void Destroy(unsigned) override {}
  int GetKind() override { return ZT_SERVICE_LEADERBOARDS; }
  const char *GetName() override { return "LocalDatabase"; }
  bool Initialize() override;
  void Update(float) override {}
  void Shutdown() override;
  bool IsAvailable() override { return initialised_; }

  int SubmitScore(int filter, zt_score_t *score, const char *category) override;
  bool RequestScores(int first_rank, int count, int filter, const char *category) override;
  bool RequestScoresAroundUser(int player, int count, const char *category) override;
  const char *GetLastScoreId(int) override { return last_score_id_; }
  int GetPendingRequestCount() override { return 0; }
  int SetPlayerAlias(const char *) override { return 0; }
  int Login(int) override { return 0; }
  int GetLoginState(int) override { return 2; }
  int IsShowingLeaderboards() override { return 0; }
  int ShowLeaderboards(int, const char *) override { return 0; }
  int GetRequestTimeoutSeconds() override { return 30; }

  const LocalScoreTable &Table() const { return table_; }

 private:
  bool Save();  // false: kept in memory, retried later

  LocalScoreTable table_;
  bool initialised_ = false;
  bool dirty_ = false;
  bool file_blocked_ = false;  // a damaged file could not be set aside
  zt_mutex_t *mutex_ = nullptr;
  int counter_ = 1;
  char last_score_id_[64] = {};
};

}  // namespace ZTOnline

// Simulated online services for development without a store: leaderboards
// filled with fake scores, a cloud kept in "user://simulated.cloud", and a
// social service. Answers to requests are queued and posted from the
// per-frame update once the simulated latency has passed (0: the next
// frame). The feature SIMULATED_SERVICES_OFFLINE makes requests answer
// "Simulated service is offline." and cloud stores fail.
// Threads: main only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "services/cloud_file.h"
#include "services/service_interfaces.h"

namespace ZTOnline {

// The generator behind every fake value; tests seed it for repeatable lists.
void SeedSimulation(uint64_t seed);
void SetSimulatedLatency(int milliseconds);

// One fake or submitted score in 12 bytes; the record is built only when a
// request answers it.
struct FakeScore {
  int32_t points;
  int32_t serial;      // >= 0: "OTHER_PLAYER_<serial>"; < 0: submitted score -serial
  uint8_t first_name;  // pool index, or kLocalPlayer
  uint8_t last_name;
  uint16_t number;  // the name's number, or the local player 0..3
};
static_assert(sizeof(FakeScore) == 12);
inline constexpr uint8_t kLocalPlayer = 0xff;

struct SimulatedCategory {
  bool lowest_first = false;
  std::vector<FakeScore> scores;  // best first
  // Each local player's best points: its rank is a binary search away.
  bool has_local[4] = {};
  int32_t local_points[4] = {};
  std::map<int32_t, std::string> data;  // attached bytes of submitted scores, by serial
};

class SimulatedLeaderboardsImplementation final : public LeaderboardsImplementation {
 public:
  void Destroy(unsigned) override {}
  int GetKind() override { return ZT_SERVICE_LEADERBOARDS; }
  const char *GetName() override { return "Simulated"; }
  bool Initialize() override;
  void Update(float) override;
  void Shutdown() override;
  bool IsAvailable() override { return initialised_; }

  int SubmitScore(int filter, zt_score_t *score, const char *category) override;
  bool RequestScores(int first_rank, int count, int filter, const char *category) override;
  bool RequestScoresAroundUser(int player, int count, const char *category) override;
  const char *GetLastScoreId(int) override { return last_score_id_; }
  int GetPendingRequestCount() override { return int(pending_.size()); }
  int SetPlayerAlias(const char *) override { return 0; }
  int Login(int player) override;
  int GetLoginState(int player) override;
  int IsShowingLeaderboards() override { return 0; }
  int ShowLeaderboards(int, const char *) override { return 0; }
  int GetRequestTimeoutSeconds() override { return 30; }

  // Fills one category with `count` fake scores (tests and benchmarks).
  void AddCategory(const std::string &id, int count, bool lowest_first);
  const SimulatedCategory *Find(const std::string &id) const;
  // The records of ranks first.. (at most `count`) without posting them.
  std::vector<zt_score_t> Records(const std::string &id, int first_rank, int count) const;
  int RankOfLocalPlayer(const std::string &id, int player) const;  // 0 when absent

 private:
  struct Pending {
    int64_t due;  // monotonic nanoseconds
    std::string category;
    int filter, first_rank, total;
    bool error;
    std::vector<zt_score_t> scores;
  };
  bool Answer(const char *category, int filter, int first_rank, int count);

  std::map<std::string, SimulatedCategory> categories_;
  std::vector<Pending> pending_;
  bool initialised_ = false;
  bool logged_in_[4] = {};
  int counter_ = 0;
  char last_score_id_[64] = {};
};

class SimulatedCloudImplementation final : public CloudImplementation {
 public:
  void Destroy(unsigned) override {}
  int GetKind() override { return ZT_SERVICE_CLOUD; }
  const char *GetName() override { return "Simulated"; }
  bool Initialize() override;
  void Update(float) override {}
  void Shutdown() override;
  bool IsAvailable() override { return initialised_; }

  bool Store(const char *name, const void *data, uint32_t length) override;
  int32_t Load(const char *name, void *buffer, uint32_t capacity) override;
  void Remove(const char *name) override;

 private:
  bool Save();
  std::vector<CloudEntry> entries_;
  bool initialised_ = false;
  bool dirty_ = false;
  bool file_blocked_ = false;
};

class SimulatedSocialImplementation final : public SocialImplementation {
 public:
  void Destroy(unsigned) override {}
  int GetKind() override { return ZT_SERVICE_SOCIAL; }
  const char *GetName() override { return "Simulated"; }
  bool Initialize() override { return initialised_ = true; }
  void Update(float) override {}
  void Shutdown() override { initialised_ = false; }
  bool IsAvailable() override { return initialised_; }

  bool Login() override;
  bool IsLoggedIn() override { return logged_in_; }
  const char *GetPlayerName() override { return "SimulatedPlayer"; }
  int GetFriendCount() override { return 3; }
  const char *GetPictureUrl() override { return "http://social.invalid/simulated-player/picture.png"; }
  bool Post(const char *text) override;

 private:
  bool initialised_ = false;
  bool logged_in_ = false;
};

}  // namespace ZTOnline

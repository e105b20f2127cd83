// File systems over a private folder, the data manager connected to them,
// features of the caller's choice, and the program events the services post.
#pragma once
#include <string>
#include <vector>

#include "fs_fixture.h"
#include "zenta.h"

namespace ZTTest {

// One delivered leaderboard event, with copies of what it carried.
struct LeaderboardAnswer {
  int result = -1;
  std::string category;
  int filter = -1, first_rank = 0, count = 0, total = 0;
  std::vector<zt_score_t> scores;
  std::string reason;
};

class ServicesFixture : public FileSystemFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  void SetFeatures(const std::string &features);
  // Starts the module host as the engine does (no store libraries unless
  // their features are set and their files exist).
  void StartServices();
  void StopServices();
  void Frame();  // the modules' per-frame update

  // Delivers the queued events; leaderboard answers and platform message
  // keys are kept.
  void Deliver();

 public:  // filled by the event receiver
  std::vector<LeaderboardAnswer> answers;
  std::vector<std::string> messages;

 protected:
  const zt_api_t *zt = nullptr;
};

}  // namespace ZTTest

/*
 * Implements the simulated leaderboards, cloud and social services, drawing every fake value from
 * one splitmix64 generator and failing calls while the SIMULATED_SERVICES_OFFLINE feature is on.
 * Each leaderboard category keeps compact FakeScore entries sorted best first. Submissions are
 * inserted in rank order, and requests build their records at once but wait in pending_ until
 * Update sees their due time pass. The cloud keeps its entries in memory and rewrites the whole
 * saved file after each change. Initialize must run before leaderboard submissions and requests
 * and before any cloud call; all of them fail until it has.
 */
#include "services/simulated_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "services/leaderboard_events.h"
#include "services/module_host.h"
#include "services/saved_files.h"
#include "threading/clock.h"

namespace ZTOnline {
namespace {

constexpr const char *kCloudPath = "user://simulated.cloud";
constexpr const char *kOffline = "Simulated service is offline.";
// Upper bound for the random size of each category Initialize fills.
constexpr int kMaxFakeScores = 50000;

// Given and family names, then short test names.
constexpr const char *kNamePool[] = {
    "Aino",      "Bertil",    "Chiara",   "Dmitri",   "Elif",   "Farah",     "Gustav", "Hana",    "Ilse",
    "Jonas",     "Kaito",     "Leila",    "Mateo",    "Nadia",  "Oskar",     "Priya",  "Quentin", "Rosa",
    "Sven",      "Tamsin",    "Ugo",      "Vera",     "Wim",    "Ximena",    "Yusuf",  "Zofia",   "Abebe",
    "Brannock",  "Castillo",  "Dalton",   "Eriksen",  "Fujita", "Gallagher", "Haddad", "Ivanova", "Jansen",
    "Kowalski",  "Lindqvist", "Moreau",   "Nakamura", "Okafor", "Petrov",    "Quist",  "Rahman",  "Santos",
    "Takahashi", "Umarov",    "Virtanen", "Whitlock", "Xu",     "Yilmaz",    "Zeller", "Amsel",   "tst",
    "abc",       "qa1",       "qa2",      "foo",      "bar",    "zz",        "x1",     "dev"};
constexpr int kPoolSize = int(std::size(kNamePool));

// Shared generator state; SeedSimulation replaces it so tests get the same fake scores on every
// run.
uint64_t g_random = 0x2545f4914f6cdd1dull;
int g_latency_ms = 0;

uint64_t Next() {  // splitmix64
  uint64_t z = (g_random += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
// Inclusive on both ends, e.g. Uniform(1, 10000) can return 1 or 10000; the modulo adds a slight
// bias toward low values.
int Uniform(int low, int high) { return low + int(Next() % uint64_t(high - low + 1)); }

// False when the root API or its feature callback is absent, so simulated services stay online
// without a host.
bool Feature(const char *name) {
  const zt_api_t *zt = Api();
  return zt && zt->IsFeatureEnabled && zt->IsFeatureEnabled(name);
}
bool Offline() { return Feature("SIMULATED_SERVICES_OFFLINE"); }

// Whether `a` ranks before `b`.
bool Beats(int32_t a, int32_t b, bool lowest_first) { return lowest_first ? a < b : a > b; }

}  // namespace

void SeedSimulation(uint64_t seed) { g_random = seed; }
// Negative latencies are stored as 0, which makes answers due on the next Update.
void SetSimulatedLatency(int milliseconds) { g_latency_ms = milliseconds < 0 ? 0 : milliseconds; }

// ---- leaderboards

void SimulatedLeaderboardsImplementation::AddCategory(const std::string &id, int count, bool lowest_first) {
  // Clamping keeps the resize and the uint16/uint8 fields within bounds; a negative count gives an
  // empty category.
  count = std::clamp(count, 0, 1 << 24);
  SimulatedCategory &category = categories_[id];
  // Resets the whole category, so calling AddCategory again on an id drops its earlier scores,
  // local bests and attached data.
  category = SimulatedCategory{};
  category.lowest_first = lowest_first;
  category.scores.resize(size_t(count));
  int32_t points = 0;
  for (int k = 0; k < count; ++k) {
    FakeScore &score = category.scores[size_t(k)];
    score.points = points;
    score.serial = k;
    // Pool indices stay far below kLocalPlayer, so no fake name is ever taken for a local player.
    score.first_name = uint8_t(Uniform(0, kPoolSize - 1));
    score.last_name = uint8_t(Uniform(0, kPoolSize - 1));
    score.number = uint16_t(Uniform(0, 999));
    const int step = Uniform(1, 10000);
    // Points rise by 1 to 10000 per entry and saturate at INT32_MAX, which can create equal scores
    // that RankOfLocalPlayer has to step through.
    points = points > INT32_MAX - step ? INT32_MAX : points + step;
  }
  // Built rising; the best comes first.
  if (!lowest_first) std::reverse(category.scores.begin(), category.scores.end());
  // Four distinct local players, as many as there are scores.
  const int locals = std::min(count, 4);
  // Indices already picked, so each local player 0..3 takes a different entry; local player k gets
  // number k and that entry's points as its best.
  std::vector<int> chosen;
  while (int(chosen.size()) < locals) {
    const int index = Uniform(0, count - 1);
    if (std::find(chosen.begin(), chosen.end(), index) != chosen.end()) continue;
    FakeScore &score = category.scores[size_t(index)];
    score.first_name = kLocalPlayer;
    score.number = uint16_t(chosen.size());
    category.has_local[chosen.size()] = true;
    category.local_points[chosen.size()] = score.points;
    chosen.push_back(index);
  }
}

bool SimulatedLeaderboardsImplementation::Initialize() {
  if (initialised_) return true;
  // Without the LEADERBOARDS feature no categories exist, so every submission and request reports
  // an unknown category.
  if (Feature("LEADERBOARDS")) {
    const int n = CategoryCount();
    for (int i = 0; i < n; ++i) {
      const char *id = CategoryId(i);
      if (!id) continue;
      const int count = Uniform(0, kMaxFakeScores);
      ZT_PRINT("Initializing category '%s' with %d fake scores.", id, count);
      AddCategory(id, count, IsLowestScoreFirst(id));
    }
  }
  // Initialization succeeds even without the feature, and a second call keeps the existing
  // categories.
  initialised_ = true;
  return true;
}

void SimulatedLeaderboardsImplementation::Shutdown() {
  pending_.clear();
  categories_.clear();
  initialised_ = false;
}

const SimulatedCategory *SimulatedLeaderboardsImplementation::Find(const std::string &id) const {
  auto it = categories_.find(id);
  return it == categories_.end() ? nullptr : &it->second;
}

std::vector<zt_score_t> SimulatedLeaderboardsImplementation::Records(const std::string &id, int first_rank,
                                                                     int count) const {
  std::vector<zt_score_t> records;
  const SimulatedCategory *category = Find(id);
  if (!category) return records;
  // Ranks are 1-based: rank r reads scores[r - 1].
  const RankRange range = RanksToSend(first_rank, count, int(category->scores.size()));
  records.resize(size_t(range.count));
  for (int i = 0; i < range.count; ++i) {
    const int rank = range.first + i;
    const FakeScore &score = category->scores[size_t(rank - 1)];
    zt_score_t &record = records[size_t(i)];
    memset(&record, 0, sizeof record);
    // Fake entries are named by their position at creation; submitted ones recover their counter
    // from the negated serial.
    if (score.serial >= 0)
      snprintf(record.id, sizeof record.id, "OTHER_PLAYER_%d", int(score.serial));
    else
      snprintf(record.id, sizeof record.id, "SIMULATED_SCORE_%d", -int(score.serial));
    if (score.first_name == kLocalPlayer)
      snprintf(record.player, sizeof record.player, "Local Player %d", int(score.number));
    else
      snprintf(record.player, sizeof record.player, "%s %d %s", kNamePool[score.first_name % kPoolSize],
               int(score.number), kNamePool[score.last_name % kPoolSize]);
    record.points = score.points;
    record.rank = rank;
    // Only submitted scores can carry data; the copy is cut to ZT_SCORE_DATA_SIZE bytes.
    if (score.serial < 0) {
      auto data = category->data.find(score.serial);
      if (data != category->data.end()) {
        record.data_length = int32_t(std::min<size_t>(data->second.size(), ZT_SCORE_DATA_SIZE));
        memcpy(record.data, data->second.data(), size_t(record.data_length));
      }
    }
  }
  return records;
}

int SimulatedLeaderboardsImplementation::RankOfLocalPlayer(const std::string &id, int player) const {
  const SimulatedCategory *category = Find(id);
  // Players outside 0..3, or with no score in this category, have rank 0.
  if (!category || player < 0 || player > 3 || !category->has_local[player]) return 0;
  // The player's best score: the first record not beating it, then its equals.
  const int32_t points = category->local_points[player];
  const bool lowest_first = category->lowest_first;
  // Scores are best first, so Beats holds for a prefix; e.g. highest first with 900, 700, 700, 500
  // and a local best of 700, the search stops at index 1 and the loop checks indices 1 and 2,
  // giving rank 2 or 3.
  auto at = std::partition_point(category->scores.begin(), category->scores.end(),
                                 [&](const FakeScore &s) { return Beats(s.points, points, lowest_first); });
  for (; at != category->scores.end() && at->points == points; ++at)
    if (at->first_name == kLocalPlayer && at->number == player) return int(at - category->scores.begin()) + 1;
  return 0;
}

int SimulatedLeaderboardsImplementation::SubmitScore(int, zt_score_t *score, const char *category_id) {
  // The filter argument is ignored; every submission goes to the single list of the category.
  if (!initialised_ || !score || !category_id) return 0;
  auto it = categories_.find(category_id);
  if (it == categories_.end()) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Unknown leaderboard category '%s'.", category_id);
    return 0;
  }
  // An offline submission changes nothing, neither the counter nor the last score id.
  if (Offline()) return 0;
  SimulatedCategory &category = it->second;
  ++counter_;
  snprintf(last_score_id_, sizeof last_score_id_, "SIMULATED_SCORE_%d", counter_);
  CopyField(score->id, sizeof score->id, last_score_id_);
  // A negative serial marks the score as submitted, and its id matches the one written back to the
  // caller.
  FakeScore stored{score->points, -counter_, kLocalPlayer, 0, 0};
  // After every score it does not beat: equal scores keep their order.
  const bool lowest_first = category.lowest_first;
  auto at = std::upper_bound(
      category.scores.begin(), category.scores.end(), stored,
      [lowest_first](const FakeScore &a, const FakeScore &b) { return Beats(a.points, b.points, lowest_first); });
  category.scores.insert(at, stored);
  // Only a better score replaces player 0's stored best, so rank lookups always follow the best
  // submission.
  if (!category.has_local[0] || Beats(stored.points, category.local_points[0], lowest_first)) {
    category.has_local[0] = true;
    category.local_points[0] = stored.points;
  }
  // Zero or negative lengths store no data; longer ones are cut to ZT_SCORE_DATA_SIZE.
  const int length = std::clamp<int32_t>(score->data_length, 0, ZT_SCORE_DATA_SIZE);
  if (length) category.data[stored.serial].assign(reinterpret_cast<const char *>(score->data), size_t(length));
  return 1;
}

bool SimulatedLeaderboardsImplementation::Answer(const char *category_id, int filter, int first_rank, int count) {
  Pending pending;
  // With latency 0 the answer is due at once and goes out on the next Update.
  pending.due = ZTThreading::MonotonicNanoseconds() + int64_t(g_latency_ms) * 1000000;
  pending.category = category_id;
  pending.filter = filter;
  // Offline is checked when the request is made, not when it is answered.
  pending.error = Offline();
  const SimulatedCategory *category = Find(category_id);
  pending.total = category ? int(category->scores.size()) : 0;
  const RankRange range = RanksToSend(first_rank, count, pending.total);
  pending.first_rank = range.first;
  // Records are built now, so scores submitted before the answer is posted do not appear in it.
  if (!pending.error) pending.scores = Records(category_id, first_rank, count);
  pending_.push_back(std::move(pending));
  return true;
}

bool SimulatedLeaderboardsImplementation::RequestScores(int first_rank, int count, int filter, const char *category) {
  if (!initialised_ || !category) return false;
  if (!Find(category)) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Unknown leaderboard category '%s'.", category);
    return false;
  }
  return Answer(category, filter, first_rank, count);
}

bool SimulatedLeaderboardsImplementation::RequestScoresAroundUser(int player, int count, const char *category) {
  if (!initialised_ || !category) return false;
  if (!Find(category)) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Unknown leaderboard category '%s'.", category);
    return false;
  }
  const int rank = RankOfLocalPlayer(category, player);
  // Centres the window on the player's rank, e.g. rank 10 with count 5 starts at 8 and asks for
  // ranks 8 to 12; a player without a rank gets the top of the list.
  const int first = rank > 0 ? std::max(1, rank - (count > 0 ? count : 0) / 2) : 1;
  return Answer(category, ZT_LEADERBOARD_GLOBAL, first, count);
}

void SimulatedLeaderboardsImplementation::Update(float) {
  if (pending_.empty()) return;
  const int64_t now = ZTThreading::MonotonicNanoseconds();
  std::vector<Pending> due;
  // Due answers are moved out before any is posted, and later ones stay queued in their order.
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->due <= now) {
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (const Pending &answer : due) {
    if (answer.error)
      PostErrorEvent(answer.category.c_str(), answer.filter, kOffline);
    else
      PostScoresEvent(answer.category.c_str(), answer.filter, answer.first_rank, answer.scores, answer.total);
  }
}

int SimulatedLeaderboardsImplementation::Login(int player) {
  // Always reports success, even for players outside 0..3, which are not recorded.
  if (player >= 0 && player < 4) logged_in_[player] = true;
  return 1;
}

int SimulatedLeaderboardsImplementation::GetLoginState(int player) {
  // 2 means logged in and 0 means not; there is no in-between state.
  return player >= 0 && player < 4 && logged_in_[player] ? 2 : 0;
}

// ---- cloud

bool SimulatedCloudImplementation::Initialize() {
  if (initialised_) return true;
  std::string bytes;
  // A missing file leaves the cloud empty. A file that fails to parse is set aside, and if that
  // fails, file_blocked_ stops every save so the damaged file is not overwritten.
  if (ReadSavedFile(kCloudPath, bytes) == ReadState::Read && !ParseCloudFile(bytes, entries_))
    file_blocked_ = !SetAsideDamagedFile(
        kCloudPath, bytes,
        HasCloudMagic(bytes) ? "its entries do not fit the file" : "it is not a simulated cloud file");
  initialised_ = true;
  return true;
}

void SimulatedCloudImplementation::Shutdown() {
  // Saves pending changes once more before the entries are dropped.
  if (initialised_ && dirty_) Save();
  entries_.clear();
  initialised_ = false;
}

bool SimulatedCloudImplementation::Save() {
  if (file_blocked_) return false;
  // dirty_ stays true after a failed write, so the next Store, Remove or Shutdown writes the whole
  // file again.
  dirty_ = !SaveWhole(kCloudPath, WriteCloudFile(entries_));
  if (dirty_) ZT_LOG(ZT_LOG_WARNING, "Simulated cloud: saving '%s' failed; retrying with the next change.", kCloudPath);
  return !dirty_;
}

bool SimulatedCloudImplementation::Store(const char *name, const void *data, uint32_t length) {
  // Null data is allowed only with length 0 and stores an empty entry.
  if (!initialised_ || !name || (length && !data) || Offline()) return false;
  std::string bytes(static_cast<const char *>(data ? data : ""), data ? length : 0);
  auto it = std::find_if(entries_.begin(), entries_.end(), [name](const CloudEntry &e) { return e.name == name; });
  // Replacing keeps the entry's place in the file; new names are appended.
  if (it != entries_.end())
    it->data.swap(bytes);
  else
    entries_.push_back(CloudEntry{name, std::move(bytes)});
  dirty_ = true;
  // Returns false when the entry is kept in memory but could not be written to disk.
  return Save();
}

int32_t SimulatedCloudImplementation::Load(const char *name, void *buffer, uint32_t capacity) {
  if (!initialised_ || !name) return -1;
  for (const CloudEntry &entry : entries_) {
    if (entry.name != name) continue;
    // A null buffer only asks for the size; a short buffer receives a truncated copy, while the
    // full size is still returned. Loads ignore the offline feature.
    if (buffer) memcpy(buffer, entry.data.data(), std::min<size_t>(capacity, entry.data.size()));
    return int32_t(std::min<size_t>(entry.data.size(), INT32_MAX));
  }
  return -1;
}

void SimulatedCloudImplementation::Remove(const char *name) {
  if (!initialised_ || !name || Offline()) return;
  const size_t before = entries_.size();
  std::erase_if(entries_, [name](const CloudEntry &e) { return e.name == name; });
  // Saves only when a matching entry was removed, so removing an unknown name does not write the
  // file.
  if (entries_.size() != before) {
    dirty_ = true;
    Save();
  }
}

// ---- social

bool SimulatedSocialImplementation::Login() {
  // Logging in fails while offline, and posting requires a successful login.
  if (Offline()) return false;
  return logged_in_ = true;
}

bool SimulatedSocialImplementation::Post(const char *text) {
  if (!logged_in_ || !text || Offline()) return false;
  ZT_PRINT("Simulated social post: '%s'", text);
  return true;
}

}  // namespace ZTOnline

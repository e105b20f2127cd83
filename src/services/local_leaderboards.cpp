/*
 * Keeps leaderboard scores per category on the device, loading them once from the saved
 * leaderboards file and saving after every submission. LocalScoreTable holds the categories in
 * memory and converts them to and from a data-manager database. LocalLeaderboardsImplementation
 * wraps the table with a named mutex, an id counter, and dirty and blocked flags, and it answers
 * requests by ranking a category and posting a leaderboard event. Initialize must run first; until
 * it has, the other calls answer with nothing or with an error.
 */
#include "services/local_leaderboards.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/data_manager.h"
#include "data/protected_file.h"
#include "data/report.h"
#include "diagnostics/log.h"
#include "services/leaderboard_events.h"
#include "services/module_host.h"
#include "services/saved_files.h"
#include "threading/named_mutex.h"

namespace ZTOnline {
namespace {

// Text that is not a number gives 0, and out-of-range values are clamped to the int32 limits.
int32_t ParsePoints(const char *text) {
  if (!text) return 0;
  errno = 0;
  const long long value = strtoll(text, nullptr, 10);
  return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Reads decimal bytes, clamping each to 0..255 and skipping characters that start no number: "12
// 300 -4 x7" gives 12, 255, 0 and 7. Reading stops at ZT_SCORE_DATA_SIZE bytes.
std::vector<uint8_t> ParseData(const char *text) {
  std::vector<uint8_t> bytes;
  while (text && *text && bytes.size() < ZT_SCORE_DATA_SIZE) {
    char *end;
    const long value = strtol(text, &end, 10);
    if (end == text) {  // not a number: skip one character
      ++text;
      continue;
    }
    bytes.push_back(uint8_t(std::clamp<long>(value, 0, 255)));
    text = end;
  }
  return bytes;
}

// Whether `a` ranks before `b`.
bool Beats(int32_t a, int32_t b, bool lowest_first) { return lowest_first ? a < b : a > b; }

bool DeveloperMode() { return ZTLog::IsDeveloperMode(); }

}  // namespace

bool LocalScoreTable::Load(const DMDatabase *database) {
  categories_.clear();
  // Only a null database fails. Arrays without an id are skipped, and the rest replace any earlier
  // contents.
  if (!database) return false;
  const int arrays = DataManager::ArrayCount(database);
  for (int a = 0; a < arrays; ++a) {
    const DMArray *array = DataManager::GetArray(database, a);
    if (!array || !array->id) continue;
    LocalCategory category;
    category.id = array->id;
    const int nodes = DataManager::NodeCount(array);
    category.scores.reserve(size_t(nodes));
    for (int n = 0; n < nodes; ++n) {
      const DMNode *node = DataManager::GetNode(array, n);
      LocalScore score;
      const char *player = DataManager::GetParameter(node, "player");
      score.player = player ? player : "";
      score.points = ParsePoints(DataManager::GetParameter(node, "points"));
      score.data = ParseData(DataManager::GetParameter(node, "data"));
      category.scores.push_back(std::move(score));
    }
    categories_.push_back(std::move(category));
  }
  return true;
}

DMDatabase *LocalScoreTable::ToDatabase(const char *path) const {
  DMDatabase *database = DataManager::CreateDatabase(path);
  char number[16];
  for (const LocalCategory &category : categories_) {
    DMArray *array = DataManager::CreateArray(database, category.id.c_str());
    for (const LocalScore &score : category.scores) {
      DMNode *node = DataManager::CreateNode(array, nullptr);
      DataManager::SetParameter(node, "player", score.player.c_str());
      snprintf(number, sizeof number, "%d", int(score.points));
      DataManager::SetParameter(node, "points", number);
      // Data is written as space-separated decimals, the form ParseData reads back; empty data
      // leaves the parameter out.
      if (!score.data.empty()) {
        std::string data;
        for (uint8_t byte : score.data) {
          if (!data.empty()) data += ' ';
          data += std::to_string(int(byte));
        }
        DataManager::SetParameter(node, "data", data.c_str());
      }
    }
  }
  return database;
}

void LocalScoreTable::Add(const char *category_id, const LocalScore &score, bool lowest_first) {
  LocalCategory *category = nullptr;
  // There is no break, so with duplicate ids the last one is used.
  for (LocalCategory &c : categories_)
    if (c.id == category_id) category = &c;
  if (!category) {
    categories_.push_back(LocalCategory{category_id, {}});
    category = &categories_.back();
  }
  category->scores.push_back(score);
  // Once the category is over kLocalScoresPerCategory, the worst score is removed. A tie moves the
  // worst mark to the later entry, so a new score equal to the worst is the one dropped: with
  // highest first, {50, 10, 30, 10} loses the last 10.
  if (category->scores.size() <= size_t(kLocalScoresPerCategory)) return;
  size_t worst = 0;
  for (size_t i = 1; i < category->scores.size(); ++i)
    if (!Beats(category->scores[i].points, category->scores[worst].points, lowest_first)) worst = i;
  category->scores.erase(category->scores.begin() + ptrdiff_t(worst));
}

const LocalCategory *LocalScoreTable::Find(const char *category) const {
  for (const LocalCategory &c : categories_)
    if (category && c.id == category) return &c;
  return nullptr;
}

std::vector<zt_score_t> LocalScoreTable::Ranked(const LocalCategory &category, bool lowest_first) const {
  std::vector<zt_score_t> records(category.scores.size());
  for (size_t i = 0; i < category.scores.size(); ++i) {
    const LocalScore &score = category.scores[i];
    zt_score_t &record = records[i];
    memset(&record, 0, sizeof record);
    // The id is the stored index in hex, set before sorting, so it follows storage order rather
    // than rank.
    snprintf(record.id, sizeof record.id, "%x", unsigned(i));
    CopyField(record.player, sizeof record.player, score.player.c_str());
    record.points = score.points;
    record.data_length = int32_t(std::min<size_t>(score.data.size(), ZT_SCORE_DATA_SIZE));
    if (record.data_length) memcpy(record.data, score.data.data(), size_t(record.data_length));
  }
  // The sort is stable, so equal points keep their stored order.
  std::stable_sort(records.begin(), records.end(), [lowest_first](const zt_score_t &a, const zt_score_t &b) {
    return Beats(a.points, b.points, lowest_first);
  });
  for (size_t i = 0; i < records.size(); ++i) records[i].rank = int32_t(i + 1);
  return records;
}

bool LocalLeaderboardsImplementation::Initialize() {
  // A second call changes nothing.
  if (initialised_) return true;
  const char *path = DataManager::kLeaderboardsPath;
  std::string bytes;
  if (ReadSavedFile(path, bytes) == ReadState::Read) {
    std::string plain;
    const char *why = nullptr;
    std::string reports;
    // A protected file must pass UnprotectFile; any other bytes are taken as plain text.
    if (ZTData::IsProtectedFile(bytes.data(), bytes.size())) {
      if (!ZTData::UnprotectFile(bytes.data(), bytes.size(), plain)) why = "the protected file fails its checks";
    } else {
      plain = bytes;
    }
    if (!why) {
      DMDatabase *database = DataManager::CreateDatabase(path);
      {
        // The loader's own reports are folded into the one about the file.
        ZTData::ScopedReportSink sink(
            [](void *context, const char *text) { *static_cast<std::string *>(context) = text; }, &reports);
        if (!DataManager::LoadDatabaseFromMemory(database, plain.data(), plain.size()) || !table_.Load(database))
          why = "it is not a valid score database";
      }
      // The table holds its own copies, so the temporary database is destroyed straight after
      // loading.
      DataManager::DestroyDatabase(database);
    }
    if (why) {
      // A damaged file yields an empty table. If the file cannot be set aside, saving stays
      // blocked so that the file is not overwritten.
      table_ = LocalScoreTable();
      file_blocked_ = !SetAsideDamagedFile(path, bytes, reports.empty() ? why : reports.c_str());
    }
  }
  mutex_ = ZTThreading::CreateMutex("LOCAL_LEADERBOARDS");
  const zt_api_t *zt = Api();
  // A score id is the milliseconds value and a counter joined by an underscore; the counter
  // restarts at 1 here.
  snprintf(last_score_id_, sizeof last_score_id_, "%d_%d", zt ? zt->GetMilliseconds() : 0, 1);
  counter_ = 1;
  initialised_ = true;
  return true;
}

void LocalLeaderboardsImplementation::Shutdown() {
  // Unsaved changes get one more save attempt, under the mutex, before the mutex is destroyed.
  if (initialised_ && dirty_) {
    ZTThreading::MutexHold hold(mutex_);
    Save();
  }
  if (mutex_) ZTThreading::DestroyMutex(mutex_);
  mutex_ = nullptr;
  initialised_ = false;
}

bool LocalLeaderboardsImplementation::Save() {
  // While saving is blocked, dirty_ is left as it was.
  if (file_blocked_) return false;
  DMDatabase *database = table_.ToDatabase(DataManager::kLeaderboardsPath);
  const bool saved = DataManager::SaveLeaderboardsDatabase(database, !DeveloperMode());
  DataManager::DestroyDatabase(database);
  // A failed save leaves dirty_ set, so Shutdown tries again.
  dirty_ = !saved;
  return saved;
}

int LocalLeaderboardsImplementation::SubmitScore(int, zt_score_t *score, const char *category) {
  // The first argument is unused; a return of 0 means the score was not stored.
  if (!initialised_ || !score || !category || !*category) return 0;
  const zt_api_t *zt = Api();
  ++counter_;
  snprintf(last_score_id_, sizeof last_score_id_, "%d_%d", zt ? zt->GetMilliseconds() : 0, counter_);
  CopyField(score->id, sizeof score->id, last_score_id_);

  const bool lowest_first = IsLowestScoreFirst(category);
  ZTThreading::MutexHold hold(mutex_);
  const zt_date_time_t now = zt ? zt->GetLocalDateTime() : zt_date_time_t{};
  char when[32];
  snprintf(when, sizeof when, "%d-%.2d-%.2d %.2d:%.2d", now.year, now.month, now.day, now.hour, now.minute);
  // The caller's player field is overwritten with the local date and time as year-month-day
  // hour:minute, and the same text is stored as the player.
  CopyField(score->player, sizeof score->player, when);
  LocalScore stored;
  stored.player = when;
  stored.points = score->points;
  // A negative length stores no data, and a larger one is cut to ZT_SCORE_DATA_SIZE.
  const int length = std::clamp<int32_t>(score->data_length, 0, ZT_SCORE_DATA_SIZE);
  stored.data.assign(score->data, score->data + length);
  table_.Add(category, stored, lowest_first);
  dirty_ = true;
  Save();
  return 1;
}

bool LocalLeaderboardsImplementation::RequestScores(int first_rank, int count, int filter, const char *category) {
  if (!category) category = "";
  if (!initialised_) {
    PostErrorEvent(category, filter, "Not yet initialized.");
    return true;
  }
  // Only global scores are kept, so any other filter gets an empty answer with a total of 0.
  if (filter != ZT_LEADERBOARD_GLOBAL) {
    PostNoScoresEvent(category, filter, 0);
    return true;
  }
  std::vector<zt_score_t> ranked;
  {
    ZTThreading::MutexHold hold(mutex_);
    const LocalCategory *found = table_.Find(category);
    if (!found) {
      ZT_PRINT("No scores in category '%s', returning 0 scores.", category);
      PostNoScoresEvent(category, filter, 0);
      return true;
    }
    ranked = table_.Ranked(*found, IsLowestScoreFirst(category));
  }
  // Ranking happens under the mutex; the event is built and posted after the mutex is released.
  const int total = int(ranked.size());
  const RankRange range = RanksToSend(first_rank, count, total);
  std::vector<zt_score_t> send;
  // With 7 scores, first 5 and count 10 give ranks 5 to 7. An empty range posts the no-scores
  // event through PostScoresEvent.
  if (range.count > 0)
    send.assign(ranked.begin() + (range.first - 1), ranked.begin() + (range.first - 1 + range.count));
  PostScoresEvent(category, ZT_LEADERBOARD_GLOBAL, range.first, send, total);
  return true;
}

bool LocalLeaderboardsImplementation::RequestScoresAroundUser(int, int count, const char *category) {
  // The second argument is ignored, so this returns the top `count` ranks starting from rank 1.
  return RequestScores(1, count, ZT_LEADERBOARD_GLOBAL, category);
}

}  // namespace ZTOnline

/*
 * Reads leaderboard category descriptions from the description file and builds the leaderboard
 * events the program receives. Each category helper looks the array up again through Categories.
 * Each Post function fills a zt_leaderboard_event_t, copying texts and scores into
 * engine-allocated memory, and queues it through Post.
 */
#include "services/leaderboard_events.h"

#include <cstdlib>
#include <cstring>

#include "data/data_manager.h"
#include "diagnostics/log.h"
#include "filesystem/file_system.h"
#include "services/module_host.h"

namespace ZTOnline {
namespace {

constexpr const char *kDescriptionFile = "leaderboards/leaderboards.xml";

char *Copy(const char *text) {
  if (!text) return nullptr;
  const zt_api_t *zt = Api();
  const size_t n = strlen(text) + 1;
  // Without the engine API the copy comes from malloc, and Post then frees it itself.
  char *copy = static_cast<char *>(zt ? zt->Allocate(n) : malloc(n));
  if (copy) memcpy(copy, text, n);
  return copy;
}

void Post(zt_leaderboard_event_t &answer) {
  const zt_api_t *zt = Api();
  zt_event_t event;
  if (!zt) {
    free(answer.category);
    free(answer.scores);
    free(answer.reason);
    return;
  }
  zt->InitEvent(&event, ZT_EVENT_LEADERBOARD);
  // Set on the answer because the copy below replaces the start of the event that InitEvent
  // filled.
  answer.type = ZT_EVENT_LEADERBOARD;
  memcpy(&event, &answer, sizeof answer);
  zt->PostEvent(&event);
}

}  // namespace

DMArray *Categories() {
  // Checked first so that the data manager is never asked for a file that is absent.
  if (!ZTFileSystem::FileExists(kDescriptionFile)) return nullptr;
  return DataManager::FindArray(DataManager::GetDatabase(kDescriptionFile), "CATEGORIES");
}

int CategoryCount() { return DataManager::NodeCount(Categories()); }

const char *CategoryId(int index) {
  DMArray *categories = Categories();
  if (!categories || index < 0 || index >= DataManager::NodeCount(categories)) return nullptr;
  const DMNode *node = DataManager::GetNode(categories, index);
  return node ? node->id : nullptr;
}

int CategoryIndex(const char *id) {
  DMArray *categories = Categories();
  if (!categories || !id) return -1;
  const int n = DataManager::NodeCount(categories);
  // The first node with a matching id wins.
  for (int i = 0; i < n; ++i) {
    const DMNode *node = DataManager::GetNode(categories, i);
    if (node && node->id && strcmp(node->id, id) == 0) return i;
  }
  return -1;
}

bool IsLowestScoreFirst(const char *id) {
  // A category without a "sort" value ranks the highest scores first.
  const char *sort = CategoryParameter(id, "sort");
  return sort && (strcmp(sort, "LOWEST_SCORE_FIRST") == 0 || strcmp(sort, "ASCENDING") == 0);
}

const char *CategoryParameter(const char *id, const char *name) {
  const int index = CategoryIndex(id);
  if (index < 0 || !name) return nullptr;
  return DataManager::GetParameter(DataManager::GetNode(Categories(), index), name);
}

const char *FilterName(int filter) {
  switch (filter) {
    case ZT_LEADERBOARD_GLOBAL: return "GLOBAL";
    case ZT_LEADERBOARD_FRIENDS: return "FRIENDS";
    default: return "ERROR";
  }
}

RankRange RanksToSend(int first_rank, int count, int total) {
  RankRange range;
  range.first = first_rank < 1 ? 1 : first_rank;
  // The adjusted first rank is kept even when nothing is sent; in that case count stays 0.
  if (count <= 0 || total <= 0 || range.first > total) return range;
  // Computed in 64 bits: first 2 with count INT_MAX would overflow an int, and here it is cut to
  // the total instead. With first 0, count 10 and total 3, the range is ranks 1 to 3.
  const int64_t last = int64_t(range.first) + int64_t(count) - 1;
  range.count = int((last < total ? last : total) - range.first + 1);
  return range;
}

void CopyField(char *field, size_t size, const char *text) {
  if (!size) return;
  // Copies at most size minus one characters, so the terminator always fits; null text gives an
  // empty field.
  size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) memcpy(field, text, n);
  field[n] = '\0';
}

void PostScoresEvent(const char *category, int filter, int first_rank, const std::vector<zt_score_t> &scores,
                     int total) {
  // An empty list goes out as a no-scores event instead.
  if (scores.empty()) {
    PostNoScoresEvent(category, filter, total);
    return;
  }
  const int count = int(scores.size());
  ZT_PRINT("Sending event with scores %d..%d (%d scores of %d) for category '%s' with filter '%s'", first_rank,
           first_rank + count - 1, count, total, category, FilterName(filter));
  zt_leaderboard_event_t answer{};
  answer.result = ZT_LEADERBOARD_SCORES;
  answer.category = Copy(category);
  answer.filter = filter;
  answer.first_rank = first_rank;
  answer.total = total;
  const zt_api_t *zt = Api();
  const size_t bytes = scores.size() * sizeof(zt_score_t);
  answer.scores = static_cast<zt_score_t *>(zt ? zt->Allocate(bytes) : malloc(bytes));
  // If the allocation fails, the event is still posted, with no scores and a count of 0.
  if (answer.scores) {
    memcpy(answer.scores, scores.data(), bytes);
    answer.count = count;
  }
  Post(answer);
}

void PostNoScoresEvent(const char *category, int filter, int total) {
  ZT_PRINT("Sending event with no scores (%d scores in category) for category '%s' with filter '%s'", total, category,
           FilterName(filter));
  zt_leaderboard_event_t answer{};
  answer.result = ZT_LEADERBOARD_SCORES;
  answer.category = Copy(category);
  answer.filter = filter;
  // An answer with no scores still reports rank 1 as the first.
  answer.first_rank = 1;
  answer.total = total;
  Post(answer);
}

void PostErrorEvent(const char *category, int filter, const char *reason) {
  ZT_PRINT("Sending leaderboards error event for category '%s' filter '%s' with reason '%s'.", category,
           FilterName(filter), reason);
  zt_leaderboard_event_t answer{};
  answer.result = ZT_LEADERBOARD_ERROR;
  answer.category = Copy(category);
  answer.filter = filter;
  // An error event carries a copied reason and no scores.
  answer.reason = Copy(reason);
  Post(answer);
}

}  // namespace ZTOnline

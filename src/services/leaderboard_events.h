// Leaderboard answers for the program: category descriptions from
// "leaderboards/leaderboards.xml", score ranges, and the type-19 events that
// carry scores or an error.
// Threads: any (events are queued; the engine delivers them on the main thread).
#pragma once
#include <cstdint>
#include <vector>

#include "zenta.h"

struct DMArray;

namespace ZTOnline {

// The "CATEGORIES" array of the description file; null when the file or
// the array is absent. The file is read only when it exists.
DMArray *Categories();
int CategoryCount();
const char *CategoryId(int index);        // null outside the range
int CategoryIndex(const char *id);        // -1 when absent
bool IsLowestScoreFirst(const char *id);  // "sort" is "LOWEST_SCORE_FIRST" or "ASCENDING"
const char *CategoryParameter(const char *id, const char *name);

const char *FilterName(int filter);  // "GLOBAL", "FRIENDS", else "ERROR"

// Ranks first..last of `total` scores that a request asks for: a first rank
// below 1 starts at 1, no count gives nothing, and the end never overflows.
struct RankRange {
  int first = 1;
  int count = 0;  // 0: nothing to send
};
RankRange RanksToSend(int first_rank, int count, int total);

// Queue the answers. The scores' ranks are already set.
void PostScoresEvent(const char *category, int filter, int first_rank, const std::vector<zt_score_t> &scores,
                     int total);
void PostNoScoresEvent(const char *category, int filter, int total);
void PostErrorEvent(const char *category, int filter, const char *reason);

// Copies `text` into a fixed field, cut and NUL-terminated.
void CopyField(char *field, size_t size, const char *text);

}  // namespace ZTOnline

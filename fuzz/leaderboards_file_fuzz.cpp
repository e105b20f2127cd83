// The local leaderboards file: any bytes (scrambled or plain) loaded as the
// score database, every category ranked and answered for a range taken from
// the input, one submit that overflows a category, and the save text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/data_manager.h"
#include "data/protected_file.h"
#include "fuzz_engine.h"
#include "services/leaderboard_events.h"
#include "services/local_leaderboards.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  int32_t first = 0, count = 0;
  // When present, the first eight bytes become first and count, which drive the rank range, the
  // points and the score data; the rest is the file. Shorter input leaves both at zero and uses
  // every byte as the file.
  if (size >= 8) {
    memcpy(&first, data, 4);
    memcpy(&count, data + 4, 4);
    data += 8;
    size -= 8;
  }
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::string plain = bytes;
  // Scrambled input is unprotected into plain first. Input that is recognised as protected but
  // fails to unprotect is simply rejected.
  if (ZTData::IsProtectedFile(bytes.data(), bytes.size()) && !ZTData::UnprotectFile(bytes.data(), bytes.size(), plain))
    return 0;
  DMDatabase *database = DataManager::CreateDatabase("user://leaderboards-db.xml");
  ZTOnline::LocalScoreTable table;
  if (DataManager::LoadDatabaseFromMemory(database, plain.data(), plain.size()) && table.Load(database)) {
    for (const ZTOnline::LocalCategory &category : table.Categories()) {
      const auto ranked = table.Ranked(category, (first & 1) != 0);
      const ZTOnline::RankRange range = ZTOnline::RanksToSend(first, count, int(ranked.size()));
      // Ranks start at 1, so a nonempty range must end inside the list; for example, first 3 and
      // count 5 need at least 7 ranked scores.
      if (range.count > 0 && size_t(range.first - 1 + range.count) > ranked.size()) __builtin_trap();
    }
    ZTOnline::LocalScore score;
    score.points = first;
    // The data length is count's low byte, and every byte is filled with that same value.
    score.data.assign(size_t(count & 0xff), uint8_t(count));
    const char *category = table.Categories().empty() ? "fuzz" : table.Categories()[0].id.c_str();
    const std::string id = category;
    // One more Add than kLocalScoresPerCategory to a single category pushes it past the limit, yet
    // the category must not end up holding more than the limit.
    for (int i = 0; i <= ZTOnline::kLocalScoresPerCategory; ++i) table.Add(id.c_str(), score, (count & 1) != 0);
    if (table.Find(id.c_str())->scores.size() > size_t(ZTOnline::kLocalScoresPerCategory)) __builtin_trap();
    // The table is turned back into a database and written out, which runs the save path; the text
    // itself is not checked.
    DMDatabase *saved = table.ToDatabase("user://leaderboards-db.xml");
    DataManager::WriteDatabase(saved);
    DataManager::DestroyDatabase(saved);
  }
  DataManager::DestroyDatabase(database);
  return 0;
}

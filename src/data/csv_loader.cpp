#include "data/csv_loader.h"

#include <string>
#include <vector>

#include "data/file_access.h"
#include "data/report.h"
#include "diagnostics/log.h"

namespace DataManager {
namespace {

constexpr size_t kNameLimit = 511;
constexpr size_t kValueLimit = 4095;

// Reads cells in sequence: ";" and a line feed both end a cell.
class CellReader {
 public:
  explicit CellReader(std::string text) : text_(std::move(text)) {}
  bool HasBytesLeft() const { return position_ < text_.size(); }

  // False when the cell was cut by the end of the text with nothing in it:
  // such a cell has no value.
  bool Next(size_t limit, std::string &cell) {
    cell.clear();
    while (position_ < text_.size()) {
      const char c = text_[position_++];
      if (c == ';' || c == '\n') return true;
      if (cell.size() < limit) cell += c;
    }
    return !cell.empty();
  }

 private:
  std::string text_;
  size_t position_ = 0;
};

}  // namespace

bool LoadCsvText(DMDatabase *database, const char *bytes, size_t length) {
  if (!database) return false;
  std::string text;
  text.reserve(length);
  for (size_t i = 0; i < length; ++i)
    if (bytes[i] != '\r') text += bytes[i];

  int columns = 0;
  for (char c : text) {
    if (c == ';') ++columns;
    if (c == '\n') {
      ++columns;
      break;
    }
  }
  CellReader cells(std::move(text));
  std::vector<std::string> names(static_cast<size_t>(columns));
  std::vector<uint32_t> hashes(static_cast<size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    cells.Next(kNameLimit, names[size_t(i)]);
    hashes[size_t(i)] = DM_Hash(names[size_t(i)].c_str());
  }

  DMArray *array = CreateArray(database, nullptr);
  std::vector<const char *> stored_names(static_cast<size_t>(columns));
  for (int i = 0; i < columns; ++i)
    stored_names[size_t(i)] = database->names.Intern(database->arena, names[size_t(i)].c_str(), hashes[size_t(i)]);
  int rows = 0;
  std::string cell;
  // Without columns a row would take no bytes: no rows then.
  while (columns > 0 && cells.HasBytesLeft()) {
    DMNode *node = AppendNode(array, nullptr, columns);
    for (int i = 0; i < columns; ++i) {
      const bool has_value = cells.Next(kValueLimit, cell);
      AppendParameter(node, stored_names[size_t(i)], hashes[size_t(i)], has_value ? cell.c_str() : nullptr);
    }
    ++rows;
  }
  ZT_PRINT("%d CSV Arrays loaded with total %d nodes.", 1, rows);
  return true;
}

bool LoadCsvFile(DMDatabase *database, const char *path) {
  std::string bytes;
  if (!ZTData::Files().ReadWholeFile(path, bytes)) {
    ZTData::Report("CSV Array File '%s' not found!", database->path);
    return false;
  }
  return LoadCsvText(database, bytes.data(), bytes.size());
}

}  // namespace DataManager

// CSV databases, read in place: the loader owns one copy of the file, cuts
// it into cells by writing a terminating NUL over each cell's separator, and
// the database keeps that copy (TextArena::Adopt), so values are never
// copied one by one. Column names are interned like the XML loader's.
#include "data/csv_loader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/file_access.h"
#include "data/report.h"
#include "diagnostics/log.h"

namespace DataManager {
namespace {

constexpr size_t kNameLimit = 511;
constexpr size_t kValueLimit = 4095;

// Carriage returns are ignored wherever they are: drops them in place, moving
// the runs between them down with memmove (most files have none at all).
void DropCarriageReturns(std::string &text) {
  char *const begin = text.data();
  char *const end = begin + text.size();
  char *from = static_cast<char *>(memchr(begin, '\r', text.size()));
  if (!from) return;
  char *to = from;
  while (from < end) {
    ++from;  // past the '\r'
    char *next = static_cast<char *>(memchr(from, '\r', size_t(end - from)));
    if (!next) next = end;
    memmove(to, from, size_t(next - from));
    to += next - from;
    from = next;
  }
  text.resize(size_t(to - begin));
}

// Bytes that stop the cell scan: the two separators, and NUL, which is also
// the terminator after the text's last byte (and otherwise part of a cell).
struct CellStops {
  bool stop[256] = {};
  constexpr CellStops() { stop[uint8_t(';')] = stop[uint8_t('\n')] = stop[0] = true; }
};
constexpr CellStops kStops;

// Reads cells in sequence: ";" and a line feed both end a cell. Each cell is
// handed out as a NUL-terminated view into the text: its separator becomes
// the terminator, and a cell longer than its limit is cut by a NUL at the
// limit. A NUL inside a cell ends the cell's value there, as it would for
// any C string.
class CellReader {
 public:
  CellReader(char *text, size_t length) : cursor_(text), end_(text + length) {}
  bool HasBytesLeft() const { return cursor_ < end_; }

  // The next cell, or null when the cell was cut by the end of the text with
  // nothing in it: such a cell has no value.
  char *Next(size_t limit) {
    char *const start = cursor_;
    char *p = start;
    for (;;) {
      while (!kStops.stop[uint8_t(*p)]) ++p;
      if (*p || p == end_) break;
      ++p;  // a NUL inside the text belongs to the cell
    }
    if (size_t(p - start) > limit) start[limit] = 0;
    if (p == end_) {
      cursor_ = end_;
      return p == start ? nullptr : start;
    }
    *p = 0;
    cursor_ = p + 1;
    return start;
  }

 private:
  char *cursor_;
  char *const end_;
};

// One column per ";" on the first line and one for its line feed; a text
// without any line feed has a column per ";" in it.
int CountColumns(const std::string &text) {
  const char *begin = text.data();
  const char *line_end = static_cast<const char *>(memchr(begin, '\n', text.size()));
  const char *end = line_end ? line_end : begin + text.size();
  return int(std::count(begin, end, ';')) + (line_end ? 1 : 0);
}

bool LoadCsvDocument(DMDatabase *database, std::unique_ptr<std::string> text) {
  DropCarriageReturns(*text);
  const int columns = CountColumns(*text);
  CellReader cells(text->data(), text->size());
  std::vector<const char *> names(static_cast<size_t>(columns));
  std::vector<uint32_t> hashes(static_cast<size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    const char *cell = cells.Next(kNameLimit);
    const char *name = cell ? cell : "";
    hashes[size_t(i)] = DM_Hash(name);
    names[size_t(i)] = database->names.Intern(database->arena, name, hashes[size_t(i)]);
  }

  DMArray *array = CreateArray(database, nullptr);
  int rows = 0;
  // Without columns a row would take no bytes: no rows then.
  while (columns > 0 && cells.HasBytesLeft()) {
    DMNode *node = AppendNode(array, nullptr, columns);
    for (int i = 0; i < columns; ++i)
      AppendParameter(node, names[size_t(i)], hashes[size_t(i)], cells.Next(kValueLimit), true);
    ++rows;
  }
  // The values point into the text: it lives as long as the database's texts.
  if (rows > 0) database->arena.Adopt(std::move(text));
  ZT_PRINT("%d CSV Arrays loaded with total %d nodes.", 1, rows);
  return true;
}

}  // namespace

bool LoadCsvText(DMDatabase *database, const char *bytes, size_t length) {
  if (!database) return false;
  auto text = std::make_unique<std::string>();
  if (bytes && length) text->assign(bytes, length);
  return LoadCsvDocument(database, std::move(text));
}

bool LoadCsvFile(DMDatabase *database, const char *path) {
  auto bytes = std::make_unique<std::string>();
  if (!ZTData::Files().ReadWholeFile(path, *bytes)) {
    ZTData::Report("CSV Array File '%s' not found!", database->path);
    return false;
  }
  return LoadCsvDocument(database, std::move(bytes));
}

}  // namespace DataManager

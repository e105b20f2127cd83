// The CSV loader over any bytes, against a plain model of the format built
// from copies of every cell: both must give the same names, values and rows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/data_manager.h"
#include "fuzz_engine.h"

namespace {

// A cell as the loader must give it: cut at its limit and, like any C
// string, at a NUL; `present` is false for an empty cell cut by the end.
struct Cell {
  bool present;
  std::string text;
};

struct Model {
  std::vector<std::string> names;
  std::vector<std::vector<Cell>> rows;
};

Model ModelOf(const uint8_t *data, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i)
    if (data[i] != '\r') text += char(data[i]);
  size_t columns = 0;
  for (char c : text) {
    if (c == ';') ++columns;
    if (c == '\n') {
      ++columns;
      break;
    }
  }
  size_t at = 0;
  auto next = [&](size_t limit) {
    std::string cell;
    while (at < text.size()) {
      const char c = text[at++];
      if (c == ';' || c == '\n') return Cell{true, cell.substr(0, limit).c_str()};
      cell += c;
    }
    return Cell{!cell.empty(), cell.substr(0, limit).c_str()};
  };
  Model model;
  for (size_t i = 0; i < columns; ++i) model.names.push_back(next(511).text);
  while (columns > 0 && at < text.size()) {
    model.rows.emplace_back();
    for (size_t i = 0; i < columns; ++i) model.rows.back().push_back(next(4095));
  }
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  const Model model = ModelOf(data, size);
  DMDatabase *database = DataManager::CreateDatabase("fuzz.csv");
  if (!DataManager::LoadCsvText(database, reinterpret_cast<const char *>(data), size)) __builtin_trap();
  const DMArray *array = DataManager::GetArray(database, 0);
  if (!array || size_t(DataManager::NodeCount(array)) != model.rows.size()) __builtin_trap();
  for (size_t row = 0; row < model.rows.size(); ++row) {
    const DMNode *node = DataManager::GetNode(array, int(row));
    if (size_t(DataManager::ParameterCount(node)) != model.names.size()) __builtin_trap();
    for (size_t i = 0; i < model.names.size(); ++i) {
      const Cell &cell = model.rows[row][i];
      const char *value = DataManager::GetParameterValue(node, int(i));
      if (model.names[i] != DataManager::GetParameterName(node, int(i))) __builtin_trap();
      if (cell.present != (value != nullptr) || (value && cell.text != value)) __builtin_trap();
    }
  }
  DataManager::DestroyDatabase(database);
  return 0;
}

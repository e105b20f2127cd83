// A database loaded from any text in memory; whatever loads is written back
// and must read back to the same database when the writer says it will.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/data_manager.h"
#include "fuzz_engine.h"

namespace {

std::string Describe(const DMDatabase *database) {
  std::string out;
  auto parameters = [&out](const DMParameterList &ps) {
    for (const DMParameter &p : ps) out += std::string("\x01") + p.name + "\x02" + (p.value ? p.value : "");
  };
  for (const DMArray *array : database->arrays) {
    out += std::string("\x03") + (array->id ? array->id : "\x04");
    parameters(array->parameters);
    for (const DMNode *node : array->nodes) {
      out += std::string("\x05") + (node->id ? node->id : "\x04");
      parameters(node->parameters);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  DMDatabase *database = DataManager::CreateDatabase("fuzz");
  if (DataManager::LoadDatabaseFromMemory(database, data, size)) {
    for (int i = 0; i < DataManager::ArrayCount(database); ++i) {
      const DMArray *array = DataManager::GetArray(database, i);
      DataManager::CheckArrayDuplicates(array);
      for (int j = 0; j < DataManager::NodeCount(array) && j < 64; ++j) {
        const DMNode *node = DataManager::GetNode(array, j);
        if (DataManager::FindNode(array, node->id) == nullptr && node->id) __builtin_trap();
      }
    }
    bool reads_back = false;
    const std::string text = DataManager::WriteDatabase(database, &reads_back);
    if (reads_back) {
      DMDatabase *again = DataManager::CreateDatabase("fuzz");
      if (!DataManager::LoadDatabaseFromMemory(again, text.data(), text.size())) __builtin_trap();
      if (Describe(again) != Describe(database)) __builtin_trap();
      DataManager::DestroyDatabase(again);
    }
  }
  DataManager::DestroyDatabase(database);
  return 0;
}

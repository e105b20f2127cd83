// A database loaded from any text in memory; whatever loads is written back
// and must read back to the same database when the writer says it will;
// lookups by id agree with a plain search, also after ids change.
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The first node with `id`, by looking at every node.
const DMNode *FirstWithId(const DMArray *array, const char *id) {
  for (const DMNode *node : array->nodes)
    if (node->id && strcmp(node->id, id) == 0) return node;
  return nullptr;
}

// FindNode against a plain search, for the ids of the first nodes.
void CheckLookups(const DMArray *array) {
  for (int j = 0; j < DataManager::NodeCount(array) && j < 64; ++j) {
    const DMNode *node = DataManager::GetNode(array, j);
    if (node->id && DataManager::FindNode(array, node->id) != FirstWithId(array, node->id)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  DMDatabase *database = DataManager::CreateDatabase("fuzz");
  if (DataManager::LoadDatabaseFromMemory(database, data, size)) {
    for (int i = 0; i < DataManager::ArrayCount(database); ++i) {
      const DMArray *array = DataManager::GetArray(database, i);
      DataManager::CheckArrayDuplicates(array);
      CheckLookups(array);
    }
    bool reads_back = false;
    const std::string text = DataManager::WriteDatabase(database, &reads_back);
    if (reads_back) {
      DMDatabase *again = DataManager::CreateDatabase("fuzz");
      if (!DataManager::LoadDatabaseFromMemory(again, text.data(), text.size())) __builtin_trap();
      if (Describe(again) != Describe(database)) __builtin_trap();
      DataManager::DestroyDatabase(again);
    }
    // Id changes after the first lookups: nodes take each other's ids.
    for (int i = 0; i < DataManager::ArrayCount(database); ++i) {
      DMArray *array = DataManager::GetArray(database, i);
      const int count = DataManager::NodeCount(array);
      for (int j = 0; j < count && j < 64; j += 3) {
        const DMNode *other = DataManager::GetNode(array, (j * 7 + 1) % count);
        const std::string id = other->id ? other->id : "";
        DataManager::SetParameter(DataManager::GetNode(array, j), "id", id.c_str());
      }
      CheckLookups(array);
    }
  }
  DataManager::DestroyDatabase(database);
  return 0;
}

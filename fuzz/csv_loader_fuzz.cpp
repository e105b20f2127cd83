// The CSV loader over any bytes.
#include <cstddef>
#include <cstdint>

#include "data/data_manager.h"
#include "fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  DMDatabase *database = DataManager::CreateDatabase("fuzz.csv");
  if (!DataManager::LoadCsvText(database, reinterpret_cast<const char *>(data), size)) __builtin_trap();
  const DMArray *array = DataManager::GetArray(database, 0);
  if (!array) __builtin_trap();
  for (int i = 0; i < DataManager::NodeCount(array); ++i) {
    const DMNode *node = DataManager::GetNode(array, i);
    if (DataManager::ParameterCount(node) != DataManager::ParameterCount(DataManager::GetNode(array, 0)))
      __builtin_trap();  // every row has a cell per column
  }
  DataManager::DestroyDatabase(database);
  return 0;
}

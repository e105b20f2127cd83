// CSV databases: ";" between cells, a line feed after each row, the first
// row naming the columns. Carriage returns are ignored; there is no quoting.
#pragma once
#include "data/data_manager.h"

namespace DataManager {

bool LoadCsvFile(DMDatabase *database, const char *path);

}  // namespace DataManager

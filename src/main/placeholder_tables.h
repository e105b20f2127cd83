// Service tables whose subsystems are not built yet. Each has its real slot
// count and answers per slot what the service answers when it is absent
// (nothing, 0, 0.0f, null, or a documented default), and says once in the
// log that the service is not available yet. When a subsystem lands, its
// table replaces one entry here.
// Threads: any (the tables are built once and never change).
#pragma once

namespace ZTCore {

enum class PlaceholderService {
  Reserved,  // root slot 45: a pointer the program expects, without operations
};

const void *PlaceholderTable(PlaceholderService service);
int PlaceholderSlotCount(PlaceholderService service);

}  // namespace ZTCore

// Host builds report an unknown machine: nothing in the tools or the unit
// tests depends on it.
#include "platform/system_info.h"

namespace ZTSystemInfo {

void GatherSystemInfo() { StoreGathered(SystemInfo{}); }
std::string GatherDeviceId() { return ""; }

}  // namespace ZTSystemInfo

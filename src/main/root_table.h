// The root table `zt` handed to the program, and used by the engine itself.
#pragma once
#include "zenta.h"

namespace ZTCore {

const zt_api_t *RootTable();  // built on first use, never changes after

}  // namespace ZTCore

// The two modules built into the engine: "Local Fallbacks" (local
// leaderboards with LOCAL_LEADERBOARDS) and "Simulation" (simulated cloud,
// leaderboards and social services by feature).
// Threads: main only.
#pragma once
#include "services/service_interfaces.h"

namespace ZTOnline {

ExtensionModule *LocalFallbacksModule();  // created on first use
ExtensionModule *SimulatedModule();
void DestroyBuiltinModules();  // after their Shutdown

}  // namespace ZTOnline

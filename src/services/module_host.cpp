/*
 * Keeps the registered extension modules in one list that is searched from the most recently
 * registered, and for each service kind picks the first module whose implementation reports that
 * kind. StartModules runs fixed steps: register the local fallbacks, load the store libraries
 * whose features are on, register the simulated module, initialise every module, resolve
 * implementations, then initialise the resolved ones. Because registration inserts at the front,
 * the simulated module is searched first and the fallbacks last. UpdateModules drives the modules
 * and resolved services each frame, and ShutdownModules undoes start in order: services, then
 * modules, then libraries, including the libraries of refused modules.
 */
#include "services/module_host.h"

#include <cstring>
#include <vector>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "filesystem/virtual_path.h"
#include "services/builtin_modules.h"
#include "services/platform.h"

namespace ZTOnline {
namespace {

// AdmitModule compares this exactly: a module reporting any other interface version is refused
// before its engine version is read.
constexpr uint32_t kInterfaceVersion = 2;
// Each store library must export a function under this name that takes nothing and returns the
// module object.
constexpr const char *kExportName = "ZT_GetExtensionModuleInterface";

// The library is null for modules registered without one, such as the built-ins, and only non-null
// libraries are closed at shutdown.
struct Entry {
  ExtensionModule *module;
  void *library;  // unloaded after the module shuts down
};

// Set by StartModules or SetApi and cleared by ShutdownModules; while it is null every feature
// check answers false.
const zt_api_t *g_zt = nullptr;
std::vector<Entry> g_modules;             // search order: the last registered first
std::vector<void *> g_refused_libraries;  // loaded, never registered
// Indexed directly by the service kind value; Resolved returns null for any kind outside the 16
// slots.
BaseImplementation *g_resolved[16] = {};
// The resolved implementations in resolution order. Each kind is added at most once, because
// resolution stops at the first match.
std::vector<BaseImplementation *> g_resolved_list;
bool g_started = false;

// False when there is no API table or it has no IsFeatureEnabled entry, so feature-gated steps are
// skipped.
bool Feature(const char *name) { return g_zt && g_zt->IsFeatureEnabled && g_zt->IsFeatureEnabled(name); }
const char *Text(const char *text) { return text ? text : "(null)"; }

// One resolution step: the kind, a feature that must be enabled before that kind is resolved at
// all (null for none), and the message printed with the chosen module's name.
struct Resolution {
  int kind;
  const char *feature;  // null: always
  const char *message;
};
// This order is also the order in which resolved implementations are initialised, updated and shut
// down. Leaderboards are resolved only with LEADERBOARDS on, and achievements only with
// ACHIEVEMENTS on.
constexpr Resolution kResolutionOrder[] = {
    {ZT_SERVICE_CLOUD, nullptr, "Using Cloud implementation from module '%s'"},
    {ZT_SERVICE_LEADERBOARDS, "LEADERBOARDS", "Using Leaderboards implementation from module '%s'"},
    {ZT_SERVICE_ACHIEVEMENT, "ACHIEVEMENTS", "Using Achievements implementation from module '%s'"},
    {ZT_SERVICE_STATISTIC, nullptr, "Using Statistic implementation from module '%s'"},
    {ZT_SERVICE_SOCIAL, nullptr, "Using Social implementation from module '%s'"},
    {ZT_SERVICE_UGC, nullptr, "Using UGC implementation from module '%s'"},
    {ZT_SERVICE_NOTIFICATION, nullptr, "Using Notification implementation from module '%s'"},
};

}  // namespace

// Any value outside the switch, including a kind answered by a misbehaving module, is reported as
// "Unknown".
const char *KindName(int kind) {
  switch (kind) {
    case ZT_SERVICE_NULL: return "Null";
    case ZT_SERVICE_CLOUD: return "Cloud";
    case ZT_SERVICE_LEADERBOARDS: return "Leaderboards";
    case ZT_SERVICE_ACHIEVEMENT: return "Achievement";
    case ZT_SERVICE_SOCIAL: return "Social";
    case ZT_SERVICE_UGC: return "UGC";
    case ZT_SERVICE_NOTIFICATION: return "Notification";
    case ZT_SERVICE_STATISTIC: return "Statistic";
    default: return "Unknown";
  }
}

const zt_api_t *Api() { return g_zt; }
void SetApi(const zt_api_t *zt) { g_zt = zt; }
int ModuleCount() { return int(g_modules.size()); }

BaseImplementation *Resolved(int kind) {
  return kind >= 0 && kind < int(std::size(g_resolved)) ? g_resolved[kind] : nullptr;
}

// Inserting at the front makes the newest module the first one searched. For example, registering
// A and then B gives the search order B, A.
void RegisterModule(ExtensionModule *module, void *library) {
  ZT_PRINT("Registering extension module '%s'.", Text(module->GetName()));
  g_modules.insert(g_modules.begin(), Entry{module, library});
}

// Refusal happens before RegisterModule, so a refused module is never initialised, updated or
// asked for implementations.
bool AdmitModule(ExtensionModule *module, void *library, const char *file_name) {
  const uint32_t interface_version = module->GetInterfaceVersion();
  if (interface_version != kInterfaceVersion) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Extension module '%s' interface version mismatch. (%u instead of %u)",
                            file_name, interface_version, kInterfaceVersion);
    // The refused module's library stays loaded and is closed only by ShutdownModules.
    if (library) g_refused_libraries.push_back(library);
    return false;
  }
  const uint32_t engine = module->GetEngineVersion();
  // The engine version packs major into bits 22 and up, minor into bits 12 to 21 and patch into
  // bits 0 to 11. For example, 0x00803005 gives 2.3.5. Only major and minor must match, so a
  // different patch is accepted.
  const uint32_t major = engine >> 22, minor = (engine >> 12) & 0x3ff, patch = engine & 0xfff;
  if (major != ZT_VERSION_MAJOR || minor != ZT_VERSION_MINOR) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR,
                            "Extension module '%s' uses incompatible ZENTA interface (%u.%u.%u instead of %u.%u.%u), "
                            "and must be rebuilt.",
                            file_name, major, minor, patch, unsigned(ZT_VERSION_MAJOR), unsigned(ZT_VERSION_MINOR),
                            unsigned(ZT_VERSION_PATCH));
    if (library) g_refused_libraries.push_back(library);
    return false;
  }
  RegisterModule(module, library);
  return true;
}

// A library that does not load, or that lacks the export, or whose export returns null, is
// reported and skipped. Only the last two cases close the library here; a library that fails the
// version checks stays loaded.
bool LoadModuleFile(const char *file_name) {
  ZT_PRINT("Registering module from file '%s'", file_name);
  const std::string path = ZTFileSystem::BaseDirectory(ZTFileSystem::SCHEME_RES) + "/" + file_name;
  void *library = OpenModuleLibrary(path);
  if (!library) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Failed to load module '%s'.", file_name);
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Unable to load module '%s' interface.", file_name);
    return false;
  }
  using GetModule = ExtensionModule *(*)();
  GetModule get = reinterpret_cast<GetModule>(ModuleLibrarySymbol(library, kExportName));
  ExtensionModule *module = get ? get() : nullptr;
  if (!module) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Failed to get interface '%s' of module '%s'.", kExportName, file_name);
    CloseModuleLibrary(library);
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Unable to load module '%s' interface.", file_name);
    return false;
  }
  return AdmitModule(module, library, file_name);
}

// A module that fails to initialise only gets a popup: it stays registered and can still be
// resolved, updated and called.
void InitializeModules() {
  for (const Entry &entry : g_modules) {
    // A copy: the module may replace its name text while initialising.
    const std::string name = Text(entry.module->GetName());
    ZT_LOG(ZT_LOG_SYSTEM, "Initializing extension module '%s'...", name.c_str());
    if (!entry.module->Initialize(g_zt))
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Failed to initialize extension '%s'", name.c_str());
  }
}

// Earlier results are cleared first, so a repeated call starts over. For each step, the first
// module in search order whose implementation reports the asked kind wins; null answers and wrong
// kinds pass on to the next module.
void ResolveImplementations() {
  ZT_LOG(ZT_LOG_SYSTEM, "Resolving implementations inside extensions modules...");
  g_resolved_list.clear();
  for (BaseImplementation *&slot : g_resolved) slot = nullptr;
  for (const Resolution &step : kResolutionOrder) {
    if (step.feature && !Feature(step.feature)) continue;
    for (const Entry &entry : g_modules) {
      BaseImplementation *implementation = entry.module->GetImplementation(step.kind);
      if (!implementation) continue;
      // A service of another kind than asked would be called through the
      // wrong table: refuse it and keep looking.
      const int kind = implementation->GetKind();
      if (kind != step.kind) {
        ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                                "Extension module '%s' answered a %s implementation when asked for %s. Ignored.",
                                Text(entry.module->GetName()), KindName(kind), KindName(step.kind));
        continue;
      }
      ZT_PRINT(step.message, Text(entry.module->GetName()));
      g_resolved[step.kind] = implementation;
      g_resolved_list.push_back(implementation);
      break;
    }
  }
}

// Store libraries are loaded between the two built-ins. For example, with only STEAM enabled the
// search order is simulated, steam, then local fallbacks. A store library that fails to load is
// reported and start continues without it.
void StartModules(const zt_api_t *zt) {
  g_zt = zt;
  RegisterModule(LocalFallbacksModule());
  static const struct {
    const char *feature, *file;
  } kStores[] = {{"GALAXY", "module-galaxy.dll"}, {"KARTRIDGE", "module-kartridge.dll"}, {"STEAM", "module-steam.dll"}};
  for (const auto &store : kStores)
    if (Feature(store.feature)) LoadModuleFile(store.file);
  RegisterModule(SimulatedModule());
  InitializeModules();
  ResolveImplementations();
  InitializeResolvedImplementations();
  g_started = true;
}

// The result of each Initialize is not checked. Local notification registration runs only after
// every resolved implementation has been initialised.
void InitializeResolvedImplementations() {
  ZT_LOG(ZT_LOG_SYSTEM, "Initializing resolved implementations inside extensions modules...");
  for (BaseImplementation *implementation : g_resolved_list) {
    ZT_LOG(ZT_LOG_SYSTEM, "Initializing %s implementation '%s'...", KindName(implementation->GetKind()),
           Text(implementation->GetName()));
    implementation->Initialize();
  }
  if (auto *notifications = static_cast<NotificationImplementation *>(Resolved(ZT_SERVICE_NOTIFICATION));
      notifications && Feature("REGISTER_FOR_LOCAL_NOTIFICATIONS_ON_LAUNCH"))
    notifications->RegisterForLocalNotifications();
}

// Every module is asked whether it must pause before any module updates, and one true answer
// zeroes only the returned delta. For example, with delta 0.016 and one pausing module, the
// modules and services still get 0.016 while the function returns 0.
float UpdateModules(float delta) {
  float program_delta = delta;
  for (const Entry &entry : g_modules)
    if (entry.module->MustPause()) program_delta = 0.0f;
  for (const Entry &entry : g_modules) entry.module->Update(delta);
  for (BaseImplementation *implementation : g_resolved_list) implementation->Update(delta);
  return program_delta;
}

// Asks modules in search order and returns the first non-null answer; later modules are not
// called.
const char *CallModules(const char *name, const char *parameter) {
  for (const Entry &entry : g_modules)
    if (const char *answer = entry.module->Call(name, parameter)) return answer;
  return nullptr;
}

// Services are shut down first and unresolved, so the service tables fall back to their defaults
// while the modules shut down.
void ShutdownModules() {
  for (BaseImplementation *implementation : g_resolved_list) implementation->Shutdown();
  g_resolved_list.clear();
  for (BaseImplementation *&slot : g_resolved) slot = nullptr;
  // Modules first, then their libraries: a module's code lives in its library.
  std::vector<Entry> modules;
  // After the swap, the module list is already empty while the modules shut down, so ModuleCount
  // answers 0 during that time.
  modules.swap(g_modules);
  for (const Entry &entry : modules) entry.module->Shutdown();
  for (const Entry &entry : modules)
    if (entry.library) CloseModuleLibrary(entry.library);
  // Refused libraries are closed last; they were never in the module list.
  for (void *library : g_refused_libraries) CloseModuleLibrary(library);
  g_refused_libraries.clear();
  DestroyBuiltinModules();
  g_started = false;
  g_zt = nullptr;
}

}  // namespace ZTOnline

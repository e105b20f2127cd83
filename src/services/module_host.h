// The extension module host: the modules in search order, the service
// implementation resolved for each kind, and the modules' frame hooks.
//
//   ZTOnline::StartModules(zt);            // built-ins, store libraries, resolve
//   delta = ZTOnline::UpdateModules(delta); // each frame: 0 when a module pauses
//   ZTOnline::CallModules(name, argument);  // named calls, first answer wins
//   ZTOnline::ShutdownModules();            // services, modules, then libraries
//
// Before StartModules and after ShutdownModules nothing is resolved: every
// service table answers its "no service" default.
// Threads: main only.
#pragma once
#include <string>

#include "services/service_interfaces.h"
#include "zenta.h"

namespace ZTOnline {

void StartModules(const zt_api_t *zt);
float UpdateModules(float delta);  // the program's delta for this frame
void ShutdownModules();
const char *CallModules(const char *name, const char *parameter);

// The root table the modules were given (null before start).
const zt_api_t *Api();

// The implementation resolved for a kind, or null.
BaseImplementation *Resolved(int kind);

// The steps of StartModules, for tests.
void SetApi(const zt_api_t *zt);
// Registers a module the caller keeps alive; `library` (may be null) is
// unloaded after the module shuts down.
void RegisterModule(ExtensionModule *module, void *library = nullptr);
bool LoadModuleFile(const char *file_name);  // from the resource base directory
// The version checks of a loaded module: registers it, or refuses it with a
// popup and keeps `library` (may be null) loaded until shutdown.
bool AdmitModule(ExtensionModule *module, void *library, const char *file_name);
void InitializeModules();
void ResolveImplementations();
void InitializeResolvedImplementations();
int ModuleCount();

}  // namespace ZTOnline

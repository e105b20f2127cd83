/*
 * Keeps the engine's input back ends in one list and passes each frame call to every entry in list
 * order. Shutdown stops each one, then empties the list, so a later initialisation starts from
 * nothing.
 */
#include "platform/input_backends.h"

#include "diagnostics/log.h"

namespace ZTInput {
namespace {

std::vector<std::unique_ptr<InputImp>> g_backends;

}  // namespace

void InitializeInputBackends(const zt_program_t *program, const std::vector<std::string> &configured_libraries,
                             std::unique_ptr<InputImp> gamepads) {
  // A null gamepad back end, or one whose check fails, is dropped here and never started.
  if (gamepads && gamepads->Initialize()) g_backends.push_back(std::move(gamepads));
  // Everything is linked in; named input libraries are never loaded.
  for (const std::string &name : configured_libraries)
    ZT_LOG(ZT_LOG_SYSTEM, "In static build mode. Ignoring InputImp Library: '%s'", name.c_str());
  for (auto &backend : g_backends) {
    ZT_LOG(ZT_LOG_SYSTEM, "Initializing input implementation '%s'...", backend->GetName());
    backend->Start(program);
  }
}

void PollInputBackends() {
  for (auto &backend : g_backends) backend->Poll();
}

void EndInputFrame() {
  for (auto &backend : g_backends) backend->EndFrame();
}

void SetInputBackendsActive(bool active) {
  for (auto &backend : g_backends) backend->SetActive(active);
}

const char *QueryInputBackends(const char *name) {
  // List order decides precedence: the first non-null answer wins, and nullptr means no back end
  // answered.
  for (auto &backend : g_backends)
    if (const char *answer = backend->Query(name)) return answer;
  return nullptr;
}

void ShutdownInputBackends() {
  for (auto &backend : g_backends) backend->Stop();
  g_backends.clear();
}

}  // namespace ZTInput

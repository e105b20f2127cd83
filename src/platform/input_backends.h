// The engine's list of input back ends and the calls the frame makes on
// them.
//
// Usage: InitializeInputBackends(program, configured_libraries) during
// initialisation; PollInputBackends before Update and EndInputFrame after
// presenting; SetInputBackendsActive on focus changes;
// ShutdownInputBackends at shutdown. Threads: main only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/input_imp.h"

namespace ZTInput {

void InitializeInputBackends(const zt_program_t *program, const std::vector<std::string> &configured_libraries,
                             std::unique_ptr<InputImp> gamepads);
void PollInputBackends();
void EndInputFrame();
void SetInputBackendsActive(bool active);
// A platform call offered to each back end in turn: the first answer.
const char *QueryInputBackends(const char *name);
void ShutdownInputBackends();  // stops and deletes every back end

}  // namespace ZTInput

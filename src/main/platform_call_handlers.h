// The handlers CallPlatform asks in turn, and the helpers they share.
// Threads: main only for the shell and dialog calls; the rest any.
#pragma once
#include <string>

namespace ZTCore {

// Keeps `text` as the engine-owned answer of `name` until its next call.
const char *KeepAnswer(const char *name, const std::string &text);
bool NameIs(const char *a, const char *b);

// The Windows platform calls (shell, paths, region, user, dialogs).
const char *WindowsCalls(const char *name, const char *argument);

// Clears every key, button and gamepad state before a modal dialog, so
// nothing reads as held while it runs.
void ClearInputStates();

}  // namespace ZTCore

// What each build's port of diagnostics implements. message_box_win32.cpp
// (the product) uses MessageBoxW and ExitProcess; message_box_posix.cpp (host
// tests and tools) writes the box to standard error and answers its first
// button, so nothing ever blocks.
#pragma once
#include "diagnostics/popup.h"

namespace ZTPopup {

// Shows a modal message box and returns the answer. Threads: main only (the
// popup code queues other threads' popups for the main thread).
Answer SystemMessageBox(const MessageBoxRequest &request);
// Ends the process at once with `code`. Threads: any.
void ExitProcessNow(int code);

}  // namespace ZTPopup

// Popups: system message boxes for serious problems. Worker threads' popups
// wait in a list for the main thread's end of frame.
// Threads: any, except ShowPendingPopups and ResetPopups (main only).
#pragma once
#include <string>

#include "zenta.h"  // ZT_LOG_* levels, ZT_POPUP_* buttons

namespace ZTPopup {

int RequestPopup(int level, int buttons, const char *text, bool force);
int ShowPopupNow(int level, int buttons, const char *text);
void ShowPendingPopups();
int ShowErrorPopup(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));  // root slot 24

// Forgets the shown texts and the pending list (start of a run).
void ResetPopups();
int PendingPopupCount();

// The platform's message box. The answer is one of these; Cancel never
// comes back from ShowPopupNow, it ends the process.
enum class Answer { Ok, Cancel, Yes, No, TryAgain, Continue, Other };
struct MessageBoxRequest {
  std::string caption;
  std::string text;
  int buttons;         // resolved: 1..4
  int level;           // picks the icon
  bool desktop_owner;  // else the engine window owns it
  void *owner_window;
};
using MessageBoxFunction = Answer (*)(const MessageBoxRequest &request);
void SetMessageBoxFunction(MessageBoxFunction function);  // tests; null restores the system one

int ResolveButtons(int level, int buttons);
std::string Caption(int level);

}  // namespace ZTPopup

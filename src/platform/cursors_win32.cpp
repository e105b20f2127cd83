// Named system cursors on Win32.
#include <windows.h>

#include <atomic>

#include "platform/cursors.h"

namespace ZTCursor {
namespace {

const LPCWSTR kSystemCursors[kCursorCount] = {IDC_ARROW,   IDC_HAND,     IDC_IBEAM,    IDC_WAIT,   IDC_CROSS,
                                              IDC_UPARROW, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS,
                                              IDC_SIZEALL, IDC_NO,       IDC_HELP};
HCURSOR g_cursors[kCursorCount] = {};  // loaded when first shown: each load costs start-up time
std::atomic<int> g_wanted{0};
std::atomic<bool> g_pending{false};
std::atomic<bool> g_loaded{false};
DWORD g_main_thread = 0;
bool g_hidden = false;  // whether this code took the display count below zero

// ShowCursor keeps a count: hiding twice would need showing twice. These
// bring it to exactly hidden (-1) or shown (0) whatever it was.
void HideSystemCursor() {
  if (g_hidden) return;
  for (int i = 0; i < 64 && ShowCursor(FALSE) >= 0;) ++i;
  g_hidden = true;
}
void ShowSystemCursor() {
  if (!g_hidden) return;
  for (int i = 0; i < 64 && ShowCursor(TRUE) < 0;) ++i;
  g_hidden = false;
}

void Apply() {
  g_pending = false;
  const int wanted = g_wanted;
  if (wanted == kHidden) {
    HideSystemCursor();
    ::SetCursor(nullptr);
    return;
  }
  ShowSystemCursor();
  if (!g_cursors[wanted]) g_cursors[wanted] = LoadCursorW(nullptr, kSystemCursors[wanted]);
  ::SetCursor(g_cursors[wanted] ? g_cursors[wanted] : LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace

void LoadCursors() {
  g_main_thread = GetCurrentThreadId();
  g_loaded = true;
  if (g_pending) Apply();
}

void FreeCursors() {
  // System cursors are shared and never destroyed; only the table goes.
  g_loaded = false;
  for (HCURSOR &cursor : g_cursors) cursor = nullptr;
  if (g_hidden) ShowSystemCursor();
}

void SetCursor(const char *name) {
  g_wanted = ChooseCursor(name, HideCursorFeature());
  g_pending = true;
  if (g_loaded && GetCurrentThreadId() == g_main_thread) Apply();
}

void ApplyPendingCursor() {
  if (g_loaded && g_pending) Apply();
}

void ApplyCursorInClientArea() {
  if (!g_loaded) {
    ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return;
  }
  Apply();
}

int CurrentCursor() { return g_wanted; }

}  // namespace ZTCursor

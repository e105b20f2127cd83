// Named system cursors and the clipboard's plain text.
//
// Usage:
//   ZTCursor::SetHideCursorFeature(on);  // pre-initialisation (HIDE_CURSOR)
//   ZTCursor::LoadCursors();             // after initialisation, main thread
//   ZTCursor::SetCursor("IBEAM");        // any thread; others' wishes are
//   ZTCursor::ApplyPendingCursor();      //   applied by the main thread each frame
//   ZTCursor::FreeCursors();             // exit
// - A null name, "NULL" or the HIDE_CURSOR feature hide the cursor; an
//   unknown name shows the arrow. Names match exactly.
// - Hiding and showing again leave the system's display count where it was.
// - Clipboard text is UTF-8 both ways; a clipboard without text reads "".
// Underneath: LoadCursorW/SetCursor/ShowCursor and the window procedure's
// WM_SETCURSOR (cursors_win32.cpp); CF_UNICODETEXT (clipboard_win32.cpp).
// Host builds only pick names.
// Threads: SetCursor and the clipboard on any; the rest main only.
#pragma once
#include <string>

namespace ZTCursor {

constexpr int kCursorCount = 13;
constexpr int kHidden = -1;

// The table index a name selects (0 is "ARROW"), or kHidden.
int ChooseCursor(const char *name, bool hide_feature);
const char *CursorName(int index);  // null outside the table

void SetHideCursorFeature(bool on);
bool HideCursorFeature();
void LoadCursors();
void FreeCursors();
void SetCursor(const char *name);
void ApplyPendingCursor();
// For the window procedure: the chosen cursor over the client area (the
// window class has none), and again on activation.
void ApplyCursorInClientArea();
int CurrentCursor();  // the last choice: a table index or kHidden

}  // namespace ZTCursor

namespace ZTClipboard {

// The clipboard's text, up to its first zero; "" without text.
std::string GetClipboardText();
bool SetClipboardText(const char *text);

}  // namespace ZTClipboard

// Host builds have no cursor and no clipboard: the choice is only remembered.
#include <atomic>

#include "platform/cursors.h"

namespace ZTCursor {
namespace {
std::atomic<int> g_current{0};
}  // namespace

void LoadCursors() {}
void FreeCursors() {}
void SetCursor(const char *name) { g_current = ChooseCursor(name, HideCursorFeature()); }
void ApplyPendingCursor() {}
void ApplyCursorInClientArea() {}
int CurrentCursor() { return g_current; }

}  // namespace ZTCursor

namespace ZTClipboard {

std::string GetClipboardText() { return ""; }
bool SetClipboardText(const char *) { return false; }

}  // namespace ZTClipboard

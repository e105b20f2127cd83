// Host builds run tools and tests without a window.
#include "platform/window.h"

namespace ZTWindow {

void SetWindowHooks(const Hooks &) {}
bool IsSupported() { return false; }
Size DesktopSize() { return {0, 0}; }
// Creation always reports failure and nothing is created, so every query below answers as if there
// were no window.
bool CreateEngineWindow(const WindowRequest &, const char *, bool) { return false; }
void DestroyEngineWindow() {}
bool WindowExists() { return false; }
// Reports active, because with no window there is no focus to lose.
bool IsActive() { return true; }
void *NativeWindow() { return nullptr; }
void *NativeDeviceContext() { return nullptr; }
void ClipCursorToWindow(bool) {}
void SetCursorClipping(bool) {}
zt_point_t GetMousePosition(int) { return {0, 0}; }
void SetMousePosition(int, float, float) {}
// No other instance is ever found, so uri is never handed over.
bool FindOtherInstanceWindow(const char *, const std::string &) { return false; }
std::string LastLaunchUri() { return {}; }

}  // namespace ZTWindow

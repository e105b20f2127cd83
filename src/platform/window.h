// The engine's one top-level window and its window procedure, which turns
// window messages into program events and input state.
//
// Usage: SetWindowHooks once; CreateEngineWindow during initialisation; the
// main loop pumps messages (PumpMessages, main/platform.h); the renderer
// attaches its context to NativeWindow()/NativeDeviceContext();
// DestroyEngineWindow at shutdown.
//   - Alt+Enter, maximising and a changed frame size re-apply the program's
//     display parameters through the root table's ReinitializeWithParameters.
//   - Closing asks the program at once (event 13); answering 2 keeps running.
//   - A held mouse button confines the cursor to the client area; losing
//     focus always frees it.
// Underneath: Win32 (window_win32.cpp); host builds have no window.
// Threads: main only, except GetMousePosition (any).
#pragma once
#include <string>

#include "platform/window_layout.h"
#include "zenta.h"

namespace ZTWindow {

struct Hooks {
  zt_program_t *(*program)() = nullptr;             // the record the window reads and reports to
  int (*deliver_now)(zt_event_t *event) = nullptr;  // the event filter, then the program's OnEvent
  void (*activation_changed)(bool active) = nullptr;
  bool (*shutdown_signalled)() = nullptr;
  void (*signal_shutdown)() = nullptr;
};
void SetWindowHooks(const Hooks &hooks);

bool IsSupported();  // false in host builds
Size DesktopSize();
bool CreateEngineWindow(const WindowRequest &request, const char *title, bool accept_drops);
void DestroyEngineWindow();  // logs "Destroying window..."
bool WindowExists();
bool IsActive();

// For the rendering context: the HWND and its HDC (null without a window).
void *NativeWindow();
void *NativeDeviceContext();

// Releases any clip; with `on`, confines the cursor to the client area.
void ClipCursorToWindow(bool on);
// Whether the cursor stays clipped after a mouse button is released.
void SetCursorClipping(bool on);

// Cursor position relative to the client area's top-left corner (flag 0).
zt_point_t GetMousePosition(int flag);
void SetMousePosition(int flag, float x, float y);

// Finds another instance's window by its exact caption, hands it `uri`
// (when not empty), brings it forward and restores it.
bool FindOtherInstanceWindow(const char *title, const std::string &uri);

// The launch URI the last copy-data message carried.
std::string LastLaunchUri();

}  // namespace ZTWindow

// The polled input state every program reads through the root table, and the
// filter each program event passes before the program sees it.
//
// Usage: the window procedure and the input back ends post events (or write
// state directly); event delivery calls FilterEvent on each event, which
// keeps the key and pointer state in step; the program reads GetKeyState,
// GetAnalogValue and Pointer.
//   - Codes outside 1..2047 read as 0 and are ignored on write.
//   - GetKeyState on a keyboard code (up to 255) clears the "pressed since
//     last read" bit, so a press reads as new exactly once.
// Threads: written on the main thread, readable from any thread.
#pragma once
#include <cstdint>
#include <string>

#include "zenta.h"

namespace ZTInput {

constexpr int kCodeCount = 2048;
constexpr int kPointerCount = 16;
enum : int {
  kKeyDown = 1,
  kKeyPressed = 2,
  kMouseWheel = 507,
  kMouseButtonLeft = 510,
  kMouseButtonRight = 511,
  kMouseButtonLast = 517,
  kGamepadBase = 800,
  kGamepadStride = 64,
};

int GetKeyState(int code);   // clears kKeyPressed for codes up to 255
int PeekKeyState(int code);  // reads without clearing
void SetKeyState(int code, int value);
float GetAnalogValue(int code);
void SetAnalogValue(int code, float value);
void AddAnalogValue(int code, float delta);

struct PointerState {
  int x = 0, y = 0;
  int buttons[2] = {0, 0};  // 510 and 511
};
PointerState Pointer(int index);

void ResetInputState();  // a new run in the same process (tests)

// The byte a character or key-down event must carry to toggle the console:
// the low byte of the key name's code, or the Latin-1 value of a single
// character ("§" is 0xA7).
uint8_t ConsoleToggleByte(const std::string &configured_key);

// Keeps the state tables in step with `event` and decides whether the
// program sees it (false: the engine consumed it).
bool FilterEvent(zt_event_t *event);

}  // namespace ZTInput

#include "platform/input_state.h"

#include <atomic>
#include <cstring>

#include "diagnostics/settings.h"
#include "platform/key_names.h"

namespace ZTInput {
namespace {

// Relaxed atomics: other threads may read while the main thread writes.
std::atomic<int32_t> g_keys[kCodeCount];
std::atomic<float> g_analog[kCodeCount];
// Whether each key was down as delivered key events last said; the window
// procedure writes g_keys directly for system keys, so this is what a key
// event's "was down" reports.
bool g_delivered_down[kCodeCount];
PointerState g_pointers[kPointerCount];

bool Valid(int code) { return code >= 1 && code < kCodeCount; }

// Decodes one UTF-8 character covering the whole text; -1 otherwise.
int SingleCharacter(const std::string &text) {
  const auto *s = reinterpret_cast<const unsigned char *>(text.c_str());
  if (text.size() == 1) return s[0];
  if (text.size() == 2 && (s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) return (s[0] & 0x1F) << 6 | (s[1] & 0x3F);
  return -1;
}

void TrackPointer(zt_event_t *event) {
  if (event->type == ZT_EVENT_POINTER_MOVED) {
    auto *move = reinterpret_cast<zt_pointer_move_event_t *>(event);
    if (move->pointer < 0 || move->pointer >= kPointerCount) return;
    g_pointers[move->pointer].x = move->x;
    g_pointers[move->pointer].y = move->y;
    move->button = 0;
    for (int code = kMouseButtonLeft; code <= kMouseButtonLast; ++code)
      if (PeekKeyState(code) & kKeyDown) {
        move->button = code;
        break;
      }
    return;
  }
  auto *press = reinterpret_cast<zt_button_event_t *>(event);
  if (press->pointer < 0 || press->pointer >= kPointerCount) return;
  PointerState &pointer = g_pointers[press->pointer];
  pointer.x = press->x;
  pointer.y = press->y;
  const int value = event->type == ZT_EVENT_POINTER_PRESSED ? kKeyDown | kKeyPressed : 0;
  if (press->button == kMouseButtonLeft || press->button == kMouseButtonRight)
    pointer.buttons[press->button - kMouseButtonLeft] = value;
  // The mouse's buttons are keys too; all eight, so a move can name any held one.
  if (press->pointer == 0 && press->button >= kMouseButtonLeft && press->button <= kMouseButtonLast)
    SetKeyState(press->button, value);
}

}  // namespace

int PeekKeyState(int code) { return Valid(code) ? g_keys[code].load(std::memory_order_relaxed) : 0; }

int GetKeyState(int code) {
  if (!Valid(code)) return 0;
  if (code > 255) return g_keys[code].load(std::memory_order_relaxed);
  return g_keys[code].fetch_and(~kKeyPressed, std::memory_order_relaxed);
}

void SetKeyState(int code, int value) {
  if (Valid(code)) g_keys[code].store(value, std::memory_order_relaxed);
}

float GetAnalogValue(int code) { return Valid(code) ? g_analog[code].load(std::memory_order_relaxed) : 0.0f; }

void SetAnalogValue(int code, float value) {
  if (Valid(code)) g_analog[code].store(value, std::memory_order_relaxed);
}

void AddAnalogValue(int code, float delta) {
  if (Valid(code)) g_analog[code].store(g_analog[code].load(std::memory_order_relaxed) + delta);
}

PointerState Pointer(int index) { return index >= 0 && index < kPointerCount ? g_pointers[index] : PointerState{}; }

void ResetInputState() {
  for (int i = 0; i < kCodeCount; ++i) {
    g_keys[i] = 0;
    g_analog[i] = 0.0f;
    g_delivered_down[i] = false;
  }
  for (PointerState &pointer : g_pointers) pointer = PointerState{};
}

uint8_t ConsoleToggleByte(const std::string &configured_key) {
  if (int code = KeyCodeFromName(configured_key.c_str())) return uint8_t(code & 0xFF);
  const int character = SingleCharacter(configured_key);
  if (character >= 0 && character <= 0xFF) return uint8_t(character);
  return configured_key.empty() ? 0xA7 : uint8_t(configured_key[0]);
}

bool FilterEvent(zt_event_t *event) {
  if (!event) return false;
  // The console toggle never reaches the program. There is no console
  // overlay in this build, so it stays closed whatever the key says.
  if (event->type == ZT_EVENT_CHARACTER || event->type == ZT_EVENT_KEY_DOWN) {
    const uint8_t toggle = ConsoleToggleByte(ZTDiagnostics::GetSettings().console_toggle_key);
    const uint32_t value = event->type == ZT_EVENT_CHARACTER
                               ? reinterpret_cast<zt_character_event_t *>(event)->character
                               : uint32_t(reinterpret_cast<zt_key_event_t *>(event)->code);
    if (value == toggle) return false;
  }
  switch (event->type) {
    case ZT_EVENT_KEY_DOWN:
    case ZT_EVENT_KEY_UP: {
      auto *key = reinterpret_cast<zt_key_event_t *>(event);
      if (!Valid(key->code)) break;
      const bool down = event->type == ZT_EVENT_KEY_DOWN;
      key->was_down = g_delivered_down[key->code];
      g_delivered_down[key->code] = down;
      SetKeyState(key->code, down ? kKeyDown | kKeyPressed : 0);
      break;
    }
    case ZT_EVENT_POINTER_MOVED:
    case ZT_EVENT_POINTER_RELEASED:
    case ZT_EVENT_POINTER_PRESSED: TrackPointer(event); break;
    default: break;
  }
  return true;
}

}  // namespace ZTInput

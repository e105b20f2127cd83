/*
 * Turns XInput pad readings into engine input: buttons, triggers and stick directions become key
 * events posted through the program's API, triggers and sticks also set analog values, and two
 * analog codes per pad set motor speeds. Start enables polling only when a library loads and both
 * functions exist. Poll reads the four pads in turn, skips a failed one until its retry time, and
 * for a connected pad translates the reading and then updates the motors. An event is posted only
 * when an element's side differs from its down state as PeekKeyState reads it, and losing a pad or
 * focus releases what it held.
 */
#include "platform/input_xinput.h"

#include <cmath>

#include "diagnostics/log.h"
#include "platform/input_state.h"

namespace ZTInput {
namespace {

// Offsets within a pad's block of kGamepadStride codes; the two motor entries are analog codes the
// program writes, never read from the pad.
enum Element : int {
  kConnected = 0,
  kLeftTrigger = 1,
  kRightTrigger = 2,
  kLeftX = 4,
  kLeftY = 5,
  kRightX = 6,
  kRightY = 7,
  kLeftMotor = 40,
  kRightMotor = 41,
};

struct ButtonBit {
  uint16_t bit;
  int element;
};
const ButtonBit kButtons[] = {{0x0001, 10}, {0x0002, 11}, {0x0004, 12}, {0x0008, 13}, {0x0010, 20},
                              {0x0020, 21}, {0x0040, 22}, {0x0080, 23}, {0x0100, 24}, {0x0200, 25},
                              {0x1000, 26}, {0x2000, 27}, {0x4000, 28}, {0x8000, 29}};

constexpr float kTriggerThreshold = 0.2f;
constexpr float kStickDeadZone = 0.2f;
constexpr float kStickKeyThreshold = 0.4f;

// Example: pad 1's left stick X is 800 + 64 * 1 + 4 = 868.
int Code(int pad, int element) { return kGamepadBase + kGamepadStride * pad + element; }

// Motor speed 0..1 (anything else, NaN included, is clamped; NaN is off).
uint16_t MotorSpeed(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 65535;
  // Example: 0.5 gives 32767, as the conversion truncates 32767.5.
  return uint16_t(value * 65535.0f);
}

// Dead zone around the centre, then the remaining travel rescaled to 0..1.
void ShapeStick(int16_t raw_x, int16_t raw_y, float &x, float &y) {
  x = raw_x / 32768.0f;
  y = -(raw_y / 32768.0f);  // up is negative on screen
  const float length = std::sqrt(x * x + y * y);
  if (length < kStickDeadZone) {
    x = y = 0.0f;
    return;
  }
  // Maps a length of 0.2..1 onto 0..1 and keeps the direction, since 1.25 is 1 / (1 - 0.2);
  // lengths past 1 are capped. Example: raw x 16384 with y 0 gives x 0.5, scale (0.5 - 0.2) * 1.25
  // / 0.5 = 0.75, so x becomes 0.375.
  const float scale = (std::fmin(length, 1.0f) - kStickDeadZone) * 1.25f / length;
  x *= scale;
  y *= scale;
}

}  // namespace

InputImpXInput::InputImpXInput(std::unique_ptr<XInputSystem> system) : system_(std::move(system)) {}

InputImpXInput::~InputImpXInput() { Stop(); }

void InputImpXInput::Start(const zt_program_t *parameters) {
  api_ = parameters ? parameters->api : nullptr;
  // Pad records are reset even when loading fails, so a restart knows no pads and remembers no
  // motor speeds.
  for (Pad &pad : pads_) pad = Pad{};
  // With no system, or both loads failing, loaded_ and enabled_ stay false and Poll returns at
  // once.
  if (!system_ || (!system_->Load("XInput1_4.dll") && !system_->Load("xinput1_3.dll"))) {
    ZTLog::ReportPlatformError(0x50000);
    return;
  }
  loaded_ = true;
  if (!system_->HasFunctions()) {
    ZTLog::ReportPlatformError(0x50001);
    return;
  }
  enabled_ = true;
}

void InputImpXInput::Stop() {
  if (enabled_) StopMotors();
  enabled_ = false;
  if (loaded_ && system_) system_->Unload();
  loaded_ = false;
}

void InputImpXInput::SetActive(bool active) {
  if (!loaded_ || !system_->HasFunctions()) return;
  if (!active && enabled_) {
    StopMotors();
    // Nothing is read while inactive: let go of what the pads held so that
    // nothing keeps walking in the background.
    for (int p = 0; p < kPadCount; ++p)
      if (pads_[p].connected) ReleasePad(p);
  }
  enabled_ = active;
}

void InputImpXInput::Poll() {
  if (!enabled_) return;
  for (int p = 0; p < kPadCount; ++p) {
    Pad &pad = pads_[p];
    const int64_t now = system_->Milliseconds();
    if (pad.failed && pad.retry_at > now) continue;
    PadReading reading;
    // A zero packet number counts as no pad even when GetState returns 0.
    const bool connected = system_->GetState(uint32_t(p), reading) == 0 && reading.packet > 0;
    // The connected element is written as a key state directly, with no event posted.
    SetKeyState(Code(p, kConnected), connected ? 1 : 0);
    if (!connected) {
      if (pad.connected) ReleasePad(p);
      pad.connected = false;
      pad.failed = true;
      // Example: a pad found missing at 5000 ms is not read again until Poll runs at 6000 ms or
      // later.
      pad.retry_at = now + 1000;
      continue;
    }
    pad.connected = true;
    pad.failed = false;
    Translate(p, reading);
    UpdateMotors(p);
  }
}

void InputImpXInput::PostKey(int code, bool down) {
  // Without an API, key changes are dropped, while analog values are still written.
  if (!api_) return;
  zt_event_t event;
  api_->InitEvent(&event, down ? ZT_EVENT_KEY_DOWN : ZT_EVENT_KEY_UP);
  reinterpret_cast<zt_key_event_t *>(&event)->code = code;
  api_->PostEvent(&event);
}

// An analog element acting as a key: pressed beyond the threshold.
void InputImpXInput::KeyFromValue(int code, float value, float threshold) {
  const bool down = (PeekKeyState(code) & kKeyDown) != 0;
  const bool beyond = std::fabs(value) > threshold;
  if (beyond != down) PostKey(code, beyond);
}

void InputImpXInput::Translate(int p, const PadReading &reading) {
  const float triggers[2] = {reading.left_trigger / 255.0f, reading.right_trigger / 255.0f};
  for (int i = 0; i < 2; ++i) {
    SetAnalogValue(Code(p, kLeftTrigger + i), triggers[i]);
    KeyFromValue(Code(p, kLeftTrigger + i), triggers[i], kTriggerThreshold);
  }
  for (const ButtonBit &button : kButtons) {
    const bool pressed = (reading.buttons & button.bit) != 0;
    const bool down = (PeekKeyState(Code(p, button.element)) & kKeyDown) != 0;
    if (pressed != down) PostKey(Code(p, button.element), pressed);
  }
  float axes[4];
  ShapeStick(reading.left_x, reading.left_y, axes[0], axes[1]);
  ShapeStick(reading.right_x, reading.right_y, axes[2], axes[3]);
  for (int i = 0; i < 4; ++i) {
    SetAnalogValue(Code(p, kLeftX + i), axes[i]);
    KeyFromValue(Code(p, kLeftX + i), axes[i], kStickKeyThreshold);
  }
}

// Every held element of an unplugged (or no longer read) pad goes up and its
// analog values to rest.
void InputImpXInput::ReleasePad(int p) {
  for (int element : {kLeftTrigger, kRightTrigger, kLeftX, kLeftY, kRightX, kRightY}) {
    SetAnalogValue(Code(p, element), 0.0f);
    if (PeekKeyState(Code(p, element)) & kKeyDown) PostKey(Code(p, element), false);
  }
  for (const ButtonBit &button : kButtons)
    if (PeekKeyState(Code(p, button.element)) & kKeyDown) PostKey(Code(p, button.element), false);
}

void InputImpXInput::UpdateMotors(int p) {
  Pad &pad = pads_[p];
  const uint16_t left = MotorSpeed(GetAnalogValue(Code(p, kLeftMotor)));
  const uint16_t right = MotorSpeed(GetAnalogValue(Code(p, kRightMotor)));
  // SetState is called only when a speed changes, so a steady program value sends nothing each
  // frame.
  if (left == pad.motors[0] && right == pad.motors[1]) return;
  pad.motors[0] = left;
  pad.motors[1] = right;
  system_->SetState(uint32_t(p), left, right);
}

void InputImpXInput::StopMotors() {
  for (int p = 0; p < kPadCount; ++p) {
    // All four pads are zeroed whether connected or not, and the remembered speeds too, so the
    // next UpdateMotors resends any nonzero value.
    system_->SetState(uint32_t(p), 0, 0);
    pads_[p].motors[0] = pads_[p].motors[1] = 0;
  }
}

}  // namespace ZTInput

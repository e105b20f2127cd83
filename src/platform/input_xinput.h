// Gamepads through XInput: four pads, their buttons, triggers and sticks as
// input codes 800 + 64 * pad + element, and their motors driven by analog
// codes 840/841 + 64 * pad.
//
// Usage: InputImpXInput pads(CreateXInputSystem()); pads.Start(program);
// then Poll each frame before Update, SetActive on focus changes, Stop.
//   - No XInput library: "XInput error: failed to load library ..." and the
//     back end stays idle; a library without the two functions: 0x50001.
//   - An unplugged pad is asked again after a second; whatever it held is
//     released at once.
// Underneath: XInput1_4.dll, else xinput1_3.dll (XInputSystem); host tests
// script the pads and the clock through the same seam.
// Threads: main only.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/input_imp.h"

namespace ZTInput {

// One pad reading, as XInput's XINPUT_STATE carries it.
struct PadReading {
  uint32_t packet = 0;
  uint16_t buttons = 0;
  uint8_t left_trigger = 0, right_trigger = 0;
  int16_t left_x = 0, left_y = 0, right_x = 0, right_y = 0;
};

// What the back end needs of the system: the library, its two functions and
// a millisecond clock.
class XInputSystem {
 public:
  virtual ~XInputSystem() = default;
  virtual bool Load(const char *library) = 0;
  virtual bool HasFunctions() = 0;                                   // XInputGetState and XInputSetState
  virtual uint32_t GetState(uint32_t pad, PadReading &reading) = 0;  // 0 on success
  virtual uint32_t SetState(uint32_t pad, uint16_t left_motor, uint16_t right_motor) = 0;
  virtual void Unload() = 0;
  virtual int64_t Milliseconds() = 0;
};
std::unique_ptr<XInputSystem> CreateXInputSystem();  // the real one (none in host builds)
// Loads the XInput library (and what it pulls in) on a thread of its own,
// so that Load later finds it mapped. Nothing is called in it: the first
// poll stays the back end's. Threads: main only, before Start.
void BeginXInputWarmUp();

constexpr int kPadCount = 4;

class InputImpXInput : public InputImp {
 public:
  explicit InputImpXInput(std::unique_ptr<XInputSystem> system);
  ~InputImpXInput() override;
  bool Initialize() override { return true; }
  const char *GetName() const override { return "XInput"; }
  void Start(const zt_program_t *parameters) override;
  void Stop() override;
  void SetActive(bool active) override;
  void Poll() override;
  void EndFrame() override {}
  const char *Query(const char *) override { return nullptr; }

  bool Enabled() const { return enabled_; }

 private:
  struct Pad {
    bool failed = false;   // the last read failed or found no pad
    int64_t retry_at = 0;  // milliseconds
    bool connected = false;
    uint16_t motors[2] = {0, 0};  // last speeds sent
  };
  void Translate(int pad, const PadReading &reading);
  void UpdateMotors(int pad);
  void StopMotors();
  void ReleasePad(int pad);
  void PostKey(int code, bool down);
  void KeyFromValue(int code, float value, float threshold);

  std::unique_ptr<XInputSystem> system_;
  const zt_api_t *api_ = nullptr;
  bool loaded_ = false;
  bool enabled_ = false;
  Pad pads_[kPadCount];
};

}  // namespace ZTInput

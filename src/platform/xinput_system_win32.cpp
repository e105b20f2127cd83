// XInput itself: the library loaded at run time (it is not on every
// machine), its two functions, and the system's millisecond tick.
#include <windows.h>

#include "platform/input_xinput.h"

namespace ZTInput {
namespace {

// The layouts of XINPUT_STATE and XINPUT_VIBRATION.
struct XInputGamepad {
  WORD buttons;
  BYTE left_trigger, right_trigger;
  SHORT left_x, left_y, right_x, right_y;
};
struct XInputState {
  DWORD packet;
  XInputGamepad pad;
};
struct XInputVibration {
  WORD left, right;
};
using GetStateFunction = DWORD(WINAPI *)(DWORD, XInputState *);
using SetStateFunction = DWORD(WINAPI *)(DWORD, XInputVibration *);

class Win32XInput : public XInputSystem {
 public:
  ~Win32XInput() override { Unload(); }
  bool Load(const char *library) override {
    Unload();
    library_ = LoadLibraryA(library);
    if (!library_) return false;
    get_state_ =
        reinterpret_cast<GetStateFunction>(reinterpret_cast<void *>(GetProcAddress(library_, "XInputGetState")));
    set_state_ =
        reinterpret_cast<SetStateFunction>(reinterpret_cast<void *>(GetProcAddress(library_, "XInputSetState")));
    return true;
  }
  bool HasFunctions() override { return get_state_ && set_state_; }
  uint32_t GetState(uint32_t pad, PadReading &reading) override {
    if (!get_state_) return ERROR_DEVICE_NOT_CONNECTED;
    XInputState state{};
    const DWORD result = get_state_(pad, &state);
    reading.packet = state.packet;
    reading.buttons = state.pad.buttons;
    reading.left_trigger = state.pad.left_trigger;
    reading.right_trigger = state.pad.right_trigger;
    reading.left_x = state.pad.left_x;
    reading.left_y = state.pad.left_y;
    reading.right_x = state.pad.right_x;
    reading.right_y = state.pad.right_y;
    return result;
  }
  uint32_t SetState(uint32_t pad, uint16_t left, uint16_t right) override {
    if (!set_state_) return ERROR_DEVICE_NOT_CONNECTED;
    XInputVibration vibration{left, right};
    return set_state_(pad, &vibration);
  }
  // The library is never freed: after its first call it keeps a device
  // thread running, and unloading the code under that thread crashes the
  // process at shutdown (seen under Wine). The handle stays with the process.
  void Unload() override {
    get_state_ = nullptr;
    set_state_ = nullptr;
    library_ = nullptr;
  }
  int64_t Milliseconds() override { return int64_t(GetTickCount64()); }

 private:
  HMODULE library_ = nullptr;
  GetStateFunction get_state_ = nullptr;
  SetStateFunction set_state_ = nullptr;
};

// The warm-up's reference is never given back, as with the back end's own.
DWORD WINAPI LoadXInputNow(void *) {
  if (!LoadLibraryA("XInput1_4.dll")) LoadLibraryA("xinput1_3.dll");
  return 0;
}

}  // namespace

std::unique_ptr<XInputSystem> CreateXInputSystem() { return std::make_unique<Win32XInput>(); }

void BeginXInputWarmUp() {
  if (HANDLE thread = CreateThread(nullptr, 0, LoadXInputNow, nullptr, 0, nullptr)) CloseHandle(thread);
}

}  // namespace ZTInput

// Host builds have no XInput: the back end reports the missing library.
#include "platform/input_xinput.h"

namespace ZTInput {

std::unique_ptr<XInputSystem> CreateXInputSystem() { return nullptr; }
void BeginXInputWarmUp() {}

}  // namespace ZTInput

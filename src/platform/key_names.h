// Names of input codes as configuration files write them ("ESCAPE",
// "MOUSE_BUTTON_LEFT", "GAMEPAD_0_BUTTON_A"). Exact and case-sensitive,
// except that a single letter may be lower case. Threads: any.
#pragma once

namespace ZTInput {

int KeyCodeFromName(const char *name);  // 0 for an unknown name or null

}  // namespace ZTInput

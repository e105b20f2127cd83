/*
 * Turns a configuration key name into an input code, trying in order: a single character, the
 * table of named keys, NUMPAD or MOUSE_BUTTON_ followed by one digit, and finally the GAMEPAD_
 * form. Every miss returns 0, which callers read as unknown, so no name may map to code 0.
 */
#include "platform/key_names.h"

#include <cstring>

namespace ZTInput {
namespace {

struct Named {
  const char *name;
  int code;
};

// Lookup returns the first match, and a code of 0 here would read as not found; BACK and BACKSPACE
// both give 8.
const Named kKeys[] = {
    {"BACK", 8},
    {"BACKSPACE", 8},
    {"TAB", 9},
    {"CLEAR", 12},
    {"RETURN", 13},
    {"SHIFT", 16},
    {"CONTROL", 17},
    {"ALT", 18},
    {"ESCAPE", 27},
    {"SPACE", 32},
    {"PAGEUP", 33},
    {"PAGEDOWN", 34},
    {"END", 35},
    {"HOME", 36},
    {"LEFT", 37},
    {"UP", 38},
    {"RIGHT", 39},
    {"DOWN", 40},
    {"SELECT", 41},
    {"INSERT", 45},
    {"DELETE", 46},
    {"HELP", 47},
    {"MULTIPLY", 106},
    {"ADD", 107},
    {"SEPARATOR", 108},
    {"SUBTRACT", 109},
    {"DECIMAL", 110},
    {"DIVIDE", 111},
    {"MENU", 300},
    {"LEFT_SHIFT", 160},
    {"RIGHT_SHIFT", 161},
    {"LEFT_CONTROL", 162},
    {"RIGHT_CONTROL", 163},
    {"LEFT_ALT", 164},
    {"RIGHT_ALT", 165},
    {"MOUSE_X", 504},
    {"MOUSE_Y", 505},
    {"MOUSE_Z", 506},
    {"MOUSE_WHEEL", 507},
    {"MOUSE_BUTTON_LEFT", 510},
    {"MOUSE_BUTTON_RIGHT", 511},
    {"ACCELEROMETER_X", 1610},
    {"ACCELEROMETER_Y", 1611},
    {"ACCELEROMETER_Z", 1612},
    {"VOLUME_UP", 1632},
    {"VOLUME_DOWN", 1633},
};

// Offsets within a pad's block, which GamepadCode adds to 800 + 64 * pad.
const Named kPadElements[] = {
    {"LEFT_TRIGGER", 1},
    {"RIGHT_TRIGGER", 2},
    {"LEFT_THUMB_X", 4},
    {"LEFT_THUMB_Y", 5},
    {"RIGHT_THUMB_X", 6},
    {"RIGHT_THUMB_Y", 7},
    {"DPAD_UP", 10},
    {"DPAD_DOWN", 11},
    {"DPAD_LEFT", 12},
    {"DPAD_RIGHT", 13},
    {"BUTTON_START", 20},
    {"BUTTON_BACK", 21},
    {"BUTTON_LEFT_THUMB", 22},
    {"BUTTON_RIGHT_THUMB", 23},
    {"BUTTON_LEFT_SHOULDER", 24},
    {"BUTTON_RIGHT_SHOULDER", 25},
    {"BUTTON_A", 26},
    {"BUTTON_B", 27},
    {"BUTTON_X", 28},
    {"BUTTON_Y", 29},
    {"TOUCHPAD", 45},
    {"BUTTON_TOUCHPAD", 48},
};

int Lookup(const Named *table, size_t count, const char *name) {
  for (size_t i = 0; i < count; ++i)
    if (strcmp(table[i].name, name) == 0) return table[i].code;
  return 0;
}

// "GAMEPAD_" + one pad digit 0..3 + "_" + element name.
int GamepadCode(const char *name) {
  if (strncmp(name, "GAMEPAD_", 8) != 0) return 0;
  const char pad = name[8];
  // Exactly one digit: GAMEPAD_10_BUTTON_A fails because name[9] is not '_', and a shorter name
  // stops at its terminator before name[9] is read.
  if (pad < '0' || pad > '3' || name[9] != '_') return 0;
  const int element = Lookup(kPadElements, sizeof kPadElements / sizeof *kPadElements, name + 10);
  // Example: GAMEPAD_2_BUTTON_A gives 800 + 128 + 26 = 954.
  return element ? 800 + 64 * (pad - '0') + element : 0;
}

}  // namespace

int KeyCodeFromName(const char *name) {
  if (!name || !name[0]) return 0;
  // A single character: digits and capitals are their own codes, a lower-case letter folds to its
  // capital ('a' gives 65), anything else is 0.
  if (!name[1]) {
    const char c = name[0];
    if (c >= '0' && c <= '9') return c;
    if (c >= 'A' && c <= 'Z') return c;
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    return 0;
  }
  if (int code = Lookup(kKeys, sizeof kKeys / sizeof *kKeys, name)) return code;
  // A family name followed by exactly one digit.
  auto digit_after = [name](const char *prefix) {
    const size_t n = strlen(prefix);
    // Example: NUMPAD7 gives 96 + 7 = 103; NUMPAD12 fails because a character follows the digit.
    return strncmp(name, prefix, n) == 0 && name[n] >= '0' && name[n] <= '9' && !name[n + 1] ? name[n] - '0' : -1;
  };
  if (int d = digit_after("NUMPAD"); d >= 0) return 96 + d;
  // MOUSE_BUTTON_0 equals MOUSE_BUTTON_LEFT (510); digits 8 and 9 fall through to GamepadCode,
  // which rejects them.
  if (int d = digit_after("MOUSE_BUTTON_"); d >= 0 && d <= 7) return 510 + d;
  return GamepadCode(name);
}

}  // namespace ZTInput

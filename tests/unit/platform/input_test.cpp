// Key names, the key and analog state tables and the event filter.
#include <gtest/gtest.h>

#include <cstring>

#include "diagnostics/settings.h"
#include "platform/input_state.h"
#include "platform/key_names.h"

namespace {

using namespace ZTInput;

// Names match case-sensitively except single letters, which map to one code in either case;
// unknown, wrong-case or out-of-range names give 0. Gamepads are 64 codes apart: pad 0 button A is
// 826 and pad 1 is 890, so pad 3's touchpad is 800 + 3 * 64 + 48 = 1040. Pads 4 and above are
// refused.
TEST(KeyNames, Table) {
  const struct {
    const char *name;
    int code;
  } cases[] = {
      {"a", 65},
      {"A", 65},
      {"z", 90},
      {"7", 55},
      {"BACK", 8},
      {"back", 0},
      {"Back", 0},
      {"RETURN", 13},
      {"ESCAPE", 27},
      {"NUMPAD0", 96},
      {"NUMPAD9", 105},
      {"NUMPAD10", 0},
      {"NUMPAD", 0},
      {"MENU", 300},
      {"RIGHT_ALT", 165},
      {"MOUSE_WHEEL", 507},
      {"MOUSE_BUTTON_LEFT", 510},
      {"MOUSE_BUTTON_1", 511},
      {"MOUSE_BUTTON_7", 517},
      {"MOUSE_BUTTON_8", 0},
      {"VOLUME_DOWN", 1633},
      {"ACCELEROMETER_Z", 1612},
      {"GAMEPAD_0_BUTTON_A", 826},
      {"GAMEPAD_1_BUTTON_A", 890},
      {"GAMEPAD_3_BUTTON_TOUCHPAD", 800 + 192 + 48},
      {"GAMEPAD_0_LEFT_TRIGGER", 801},
      {"GAMEPAD_4_BUTTON_A", 0},
      {"GAMEPAD_10_BUTTON_A", 0},
      {"GAMEPAD_0_BUTTON_Q", 0},
      {"GAMEPAD_0", 0},
      {"gamepad_0_button_a", 0},
      {"", 0},
      {"§", 0},
      {"!", 0},
  };
  // Streaming the name makes a failing row identify itself.
  for (const auto &c : cases) EXPECT_EQ(KeyCodeFromName(c.name), c.code) << c.name;
  // A null name is accepted and reads as unknown.
  EXPECT_EQ(KeyCodeFromName(nullptr), 0);
}

class InputStateTest : public ::testing::Test {
 protected:
  // Input state is shared by the whole process, so each test starts from a reset. Setting the
  // console toggle key makes 0xA7 the swallowed byte, as the last check in
  // ConsoleToggleNeverReachesTheProgram shows.
  void SetUp() override {
    ResetInputState();
    ZTDiagnostics::GetSettings().console_toggle_key = "\xC2\xA7";
  }
  // The generic event is value-initialised, and the code is written through the key-event view, so
  // every other field stays zero.
  static zt_event_t Key(uint32_t type, int code) {
    zt_event_t event{};
    event.type = type;
    reinterpret_cast<zt_key_event_t *>(&event)->code = code;
    return event;
  }
  // Builds a pointer button event with the pointer field left at zero, so pointer 0 receives it.
  static zt_event_t Button(uint32_t type, int button, int x, int y) {
    zt_event_t event{};
    event.type = type;
    auto *b = reinterpret_cast<zt_button_event_t *>(&event);
    b->button = button;
    b->x = x;
    b->y = y;
    return event;
  }
};

// State 3 means held and newly pressed. For keyboard codes, one read clears the new bit and leaves
// 1. The filter also fills was_down: 0 on the first press, and 1 on the repeat and on the release.
TEST_F(InputStateTest, KeyboardPressIsNewExactlyOnce) {
  zt_event_t down = Key(ZT_EVENT_KEY_DOWN, 65);
  ASSERT_TRUE(FilterEvent(&down));
  EXPECT_EQ(reinterpret_cast<zt_key_event_t *>(&down)->was_down, 0);
  EXPECT_EQ(GetKeyState(65), 3);
  EXPECT_EQ(GetKeyState(65), 1);
  zt_event_t repeat = Key(ZT_EVENT_KEY_DOWN, 65);
  FilterEvent(&repeat);
  EXPECT_EQ(reinterpret_cast<zt_key_event_t *>(&repeat)->was_down, 1);
  zt_event_t up = Key(ZT_EVENT_KEY_UP, 65);
  FilterEvent(&up);
  EXPECT_EQ(reinterpret_cast<zt_key_event_t *>(&up)->was_down, 1);
  EXPECT_EQ(GetKeyState(65), 0);
}

// Above 255 a read does not consume the new bit, so both reads see 3.
TEST_F(InputStateTest, CodesAbove255KeepTheirPressedBit) {
  zt_event_t down = Key(ZT_EVENT_KEY_DOWN, 826);
  FilterEvent(&down);
  EXPECT_EQ(GetKeyState(826), 3);
  EXPECT_EQ(GetKeyState(826), 3);
}

// Only codes 1 to 2047 are stored. Setters ignore 0, negative values, 2048 and larger, and getters
// read 0 for them. The filter still passes such events through by returning true.
TEST_F(InputStateTest, CodesOutsideTheSpaceAreIgnored) {
  for (int code : {0, -1, 2048, 1 << 30}) {
    SetKeyState(code, 3);
    SetAnalogValue(code, 1.0f);
    AddAnalogValue(code, 1.0f);
    EXPECT_EQ(GetKeyState(code), 0) << code;
    EXPECT_EQ(GetAnalogValue(code), 0.0f) << code;
    zt_event_t event = Key(ZT_EVENT_KEY_DOWN, code);
    EXPECT_TRUE(FilterEvent(&event));
  }
  // 2047 is the top valid code, which shows the range is inclusive.
  SetKeyState(2047, 1);
  EXPECT_EQ(GetKeyState(2047), 1);
}

// FilterEvent returns false for an event it swallows. Both a character event and a key-down
// carrying 0xA7 are held back, while other characters pass.
TEST_F(InputStateTest, ConsoleToggleNeverReachesTheProgram) {
  zt_event_t character{};
  character.type = ZT_EVENT_CHARACTER;
  reinterpret_cast<zt_character_event_t *>(&character)->character = 0xA7;
  EXPECT_FALSE(FilterEvent(&character));
  zt_event_t key = Key(ZT_EVENT_KEY_DOWN, 0xA7);
  EXPECT_FALSE(FilterEvent(&key));
  reinterpret_cast<zt_character_event_t *>(&character)->character = 'a';
  EXPECT_TRUE(FilterEvent(&character));

  // The two-byte setting gives 0xA7 and a key name gives the low byte of its code, so 826 gives
  // 826 & 0xFF = 58. A single character gives itself, and an empty setting falls back to 0xA7.
  EXPECT_EQ(ConsoleToggleByte("\xC2\xA7"), 0xA7);
  EXPECT_EQ(ConsoleToggleByte("ESCAPE"), 27);
  EXPECT_EQ(ConsoleToggleByte("GAMEPAD_0_BUTTON_A"), 826 & 0xFF);
  EXPECT_EQ(ConsoleToggleByte("`"), '`');
  EXPECT_EQ(ConsoleToggleByte(""), 0xA7);
}

// Button code 510 is index 0, so 511 lands in buttons[1] of pointer 0 with the press position.
TEST_F(InputStateTest, PointerButtonsAreKeysAndMovesNameTheHeldOne) {
  zt_event_t press = Button(ZT_EVENT_POINTER_PRESSED, 511, 10, 20);
  FilterEvent(&press);
  EXPECT_EQ(Pointer(0).buttons[1], 3);
  EXPECT_EQ(Pointer(0).x, 10);
  EXPECT_EQ(GetKeyState(511), 3);
  EXPECT_EQ(GetKeyState(511), 3);  // not a keyboard code: stays newly pressed while held

  zt_event_t middle = Button(ZT_EVENT_POINTER_PRESSED, 512, 10, 20);
  FilterEvent(&middle);
  zt_event_t move{};
  move.type = ZT_EVENT_POINTER_MOVED;
  auto *m = reinterpret_cast<zt_pointer_move_event_t *>(&move);
  m->x = 30;
  m->y = 40;
  FilterEvent(&move);
  // With 511 and 512 both held, the filter writes 511 into the move event and copies its position
  // into the pointer.
  EXPECT_EQ(m->button, 511);
  EXPECT_EQ(Pointer(0).y, 40);

  zt_event_t release = Button(ZT_EVENT_POINTER_RELEASED, 511, 30, 40);
  FilterEvent(&release);
  EXPECT_EQ(GetKeyState(511), 0);
  // After 511 is released, the same move event is filtered again and now names 512, the button
  // still held.
  FilterEvent(&move);
  EXPECT_EQ(m->button, 512);

  // Pointer index 99 has no slot, so the press is passed on but sets no key.
  zt_event_t stray = Button(ZT_EVENT_POINTER_PRESSED, 510, 1, 1);
  reinterpret_cast<zt_button_event_t *>(&stray)->pointer = 99;
  EXPECT_TRUE(FilterEvent(&stray));  // an unknown pointer changes nothing
  EXPECT_EQ(GetKeyState(510), 0);
}

}  // namespace

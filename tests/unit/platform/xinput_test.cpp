// Gamepad translation with scripted pads and a scripted clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/input_state.h"
#include "platform/input_xinput.h"
#include "test_support.h"

namespace {

using namespace ZTInput;

// Shared script that the fake system reads and records into. The tests change it between polls to
// script pad readings, connection, library loading and the clock. reads counts GetState calls per
// pad, and sets logs every motor command.
struct Script {
  bool library[2] = {true, true};  // XInput1_4.dll, xinput1_3.dll
  bool functions = true;
  std::vector<std::string> loaded;
  bool connected[kPadCount] = {true, false, false, false};
  PadReading reading[kPadCount];
  int reads[kPadCount] = {};
  std::vector<std::array<int, 3>> sets;  // pad, left, right
  int64_t now = 1000;
};

class ScriptedXInput : public XInputSystem {
 public:
  explicit ScriptedXInput(Script &script) : s_(script) {}
  // Any name other than XInput1_4.dll uses the second flag, and only successful loads are
  // recorded.
  bool Load(const char *library) override {
    const bool ok = std::string(library) == "XInput1_4.dll" ? s_.library[0] : s_.library[1];
    if (ok) s_.loaded.push_back(library);
    return ok;
  }
  bool HasFunctions() override { return s_.functions; }
  // A read is counted even when the pad is disconnected, which lets the tests see when a missing
  // pad is asked again.
  uint32_t GetState(uint32_t pad, PadReading &reading) override {
    ++s_.reads[pad];
    if (!s_.connected[pad]) return 1167;  // not connected
    reading = s_.reading[pad];
    return 0;
  }
  uint32_t SetState(uint32_t pad, uint16_t left, uint16_t right) override {
    s_.sets.push_back({int(pad), left, right});
    return 0;
  }
  void Unload() override {}
  int64_t Milliseconds() override { return s_.now; }

 private:
  Script &s_;
};

// Events go through the filter as soon as they are posted, as delivery in
// the same frame would.
std::vector<std::pair<uint32_t, int>> g_posted;
// Init and Post stand in for the engine API hooks. Post filters a copy at once, so key and analog
// state update as they would in the same frame, then records the event's type and code.
void Init(zt_event_t *event, uint32_t type) {
  *event = zt_event_t{};
  event->type = type;
}
void Post(const zt_event_t *event) {
  zt_event_t copy = *event;
  FilterEvent(&copy);
  g_posted.push_back({copy.type, reinterpret_cast<const zt_key_event_t *>(&copy)->code});
}

class XInputTest : public ZTTest::EngineFixture {
 protected:
  // The fixture starts the engine, resets input state and wires the API hooks into the program
  // before any pad system is built. Pad 0's packet is set to 1 before the first poll.
  void SetUp() override {
    Start(false);
    ResetInputState();
    g_posted.clear();
    api_.InitEvent = Init;
    api_.PostEvent = Post;
    program_.api = &api_;
    script_.reading[0].packet = 1;
  }
  // Builds a fresh translator over a new fake bound to script_ and starts it, so script changes
  // made beforehand affect loading. Calling it again starts over, as in
  // MissingLibrariesAndFunctions.
  void Begin() {
    pads_ = std::make_unique<InputImpXInput>(std::make_unique<ScriptedXInput>(script_));
    pads_->Start(&program_);
  }
  void Poll() {
    // Clearing first means g_posted holds only the events from this poll.
    g_posted.clear();
    pads_->Poll();
  }
  Script script_;
  zt_api_t api_{};
  zt_program_t program_{};
  std::unique_ptr<InputImpXInput> pads_;
};

TEST_F(XInputTest, ButtonPressAndRelease) {
  Begin();
  script_.reading[0].buttons = 0x1000;  // A
  Poll();
  // After the first poll the key-down is posted as code 826, and code 800 reads 1.
  EXPECT_EQ(GetKeyState(800), 1);
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0], std::make_pair(uint32_t(ZT_EVENT_KEY_DOWN), 826));
  // An unchanged reading posts nothing, so each press is announced once.
  Poll();
  EXPECT_TRUE(g_posted.empty());
  script_.reading[0].buttons = 0;
  Poll();
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0], std::make_pair(uint32_t(ZT_EVENT_KEY_UP), 826));
}

// Left-stick X is code 804 and Y is 805. A deflection of 0.6 reads 0.5 and 0.1 falls in the dead
// zone and reads 0. Y is inverted, and the corner is limited to length 1, so each axis reads
// sqrt(0.5) in size. Any large X deflection in either direction presses key 804.
TEST_F(XInputTest, SticksHaveADeadZoneAndActAsKeys) {
  Begin();
  const struct {
    int16_t x, y;
    float ax, ay;
    bool key_x;
  } cases[] = {
      {int16_t(0.6 * 32768), 0, 0.5f, 0.0f, true},
      {0, int16_t(0.6 * 32768), 0.0f, -0.5f, false},  // up is negative
      {int16_t(0.1 * 32768), 0, 0.0f, 0.0f, false},
      {32767, 0, 1.0f, 0.0f, true},
      {-32768, -32768, -std::sqrt(0.5f), std::sqrt(0.5f), true},  // limited to full deflection
  };
  for (const auto &c : cases) {
    script_.reading[0].left_x = c.x;
    script_.reading[0].left_y = c.y;
    Poll();
    EXPECT_NEAR(GetAnalogValue(804), c.ax, 1e-3) << c.x << "," << c.y;
    EXPECT_NEAR(GetAnalogValue(805), c.ay, 1e-3) << c.x << "," << c.y;
    EXPECT_EQ((GetKeyState(804) & 1) != 0, c.key_x) << c.x << "," << c.y;
  }
}

// The right trigger is code 802: 25 stays below the press threshold and 77 crosses it. The three
// polls at 77 post only one key-down, and the analog value is the raw byte over 255.
TEST_F(XInputTest, TriggerCrossingTheThresholdPostsOneKeyDown) {
  Begin();
  int downs = 0;
  for (uint8_t value : {uint8_t(25), uint8_t(77), uint8_t(77), uint8_t(77)}) {
    script_.reading[0].right_trigger = value;
    Poll();
    for (auto &posted : g_posted) downs += posted.first == ZT_EVENT_KEY_DOWN && posted.second == 802;
  }
  EXPECT_EQ(downs, 1);
  EXPECT_NEAR(GetAnalogValue(802), 77 / 255.0f, 1e-6);
}

// Motor values are clamped: 2.0 on code 840 sends 65535, and the repeat poll sends nothing new.
// NaN and negative values send 0, and 0.5 sends 32767. Deactivating stops all kPadCount pads at
// once and stops reading them, and reactivating resends the stored 0.5.
TEST_F(XInputTest, MotorsAreSentOnlyOnChangeAndStoppedOnDeactivation) {
  Begin();
  SetAnalogValue(840, 2.0f);
  Poll();
  Poll();
  ASSERT_EQ(script_.sets.size(), 1u);
  EXPECT_EQ(script_.sets[0], (std::array<int, 3>{0, 65535, 0}));
  SetAnalogValue(840, std::numeric_limits<float>::quiet_NaN());
  SetAnalogValue(841, -1.0f);
  Poll();
  EXPECT_EQ(script_.sets.back(), (std::array<int, 3>{0, 0, 0}));
  SetAnalogValue(840, 0.5f);
  Poll();
  script_.sets.clear();
  pads_->SetActive(false);
  ASSERT_EQ(script_.sets.size(), size_t(kPadCount));
  EXPECT_EQ(script_.sets[0], (std::array<int, 3>{0, 0, 0}));
  const int reads = script_.reads[0];
  Poll();
  EXPECT_EQ(script_.reads[0], reads);  // inactive: nothing is read
  pads_->SetActive(true);
  Poll();
  EXPECT_EQ(script_.sets.back(), (std::array<int, 3>{0, 32767, 0}));
}

// When the pad goes missing, everything it held is let go: button, stick key and trigger, with
// three events posted.
TEST_F(XInputTest, UnpluggedPadReleasesWhatItHeldAndIsRetriedAfterASecond) {
  Begin();
  script_.reading[0].buttons = 0x1000;
  script_.reading[0].left_x = 32767;
  script_.reading[0].left_trigger = 255;
  Poll();
  ASSERT_EQ(GetKeyState(826) & 1, 1);
  ASSERT_EQ(GetKeyState(804) & 1, 1);
  script_.connected[0] = false;
  Poll();
  EXPECT_EQ(GetKeyState(800), 0);
  EXPECT_EQ(GetKeyState(826), 0);
  EXPECT_EQ(GetKeyState(804), 0);
  EXPECT_EQ(GetKeyState(801), 0);
  EXPECT_EQ(GetAnalogValue(804), 0.0f);
  EXPECT_EQ(GetAnalogValue(801), 0.0f);
  EXPECT_EQ(g_posted.size(), 3u);

  // A disconnected pad is read again only once 1000 ms of the scripted clock have passed: 999 is
  // too early and 1000 is enough.
  const int reads = script_.reads[0];
  script_.now += 999;
  Poll();
  EXPECT_EQ(script_.reads[0], reads);
  script_.now += 1;
  Poll();
  EXPECT_EQ(script_.reads[0], reads + 1);
  EXPECT_EQ(script_.reads[1], 2);  // never connected: asked at start and a second later
}

// XInput1_4.dll is tried first and xinput1_3.dll second. With neither library, or without the
// functions, the translator stays disabled even after Poll and SetActive(true), and each failure
// is logged as an error with its code.
TEST_F(XInputTest, MissingLibrariesAndFunctions) {
  script_.library[0] = false;
  Begin();
  EXPECT_EQ(script_.loaded, std::vector<std::string>{"xinput1_3.dll"});
  EXPECT_TRUE(pads_->Enabled());

  script_.library[1] = false;
  script_.loaded.clear();
  Begin();
  EXPECT_FALSE(pads_->Enabled());
  script_.functions = false;
  script_.library[0] = true;
  Begin();
  EXPECT_FALSE(pads_->Enabled());
  Poll();
  pads_->SetActive(true);
  EXPECT_FALSE(pads_->Enabled());
  const auto lines = HistoryTexts();
  auto logged = [&](const std::string &text) {
    return std::find(lines.begin(), lines.end(), "[ERROR] " + text) != lines.end();
  };
  EXPECT_TRUE(logged("XInput error: failed to load library (0x00050000, platform error 0)."));
  EXPECT_TRUE(logged("XInput error: failed to load functions (0x00050001, platform error 0)."));
}

}  // namespace

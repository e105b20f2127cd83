// Service tables not built yet: the program sees each table's real size and
// the answer an absent service gives, with the right return type.
#include "main/placeholder_tables.h"

#include <gtest/gtest.h>

#include "main/root_table.h"
#include "main/services.h"
#include "test_support.h"

namespace {

using ZTCore::PlaceholderService;

class PlaceholderTablesTest : public ZTTest::EngineFixture {};

template <typename Result>
Result Call(const void *table, int slot) {
  auto slots = static_cast<const void *const *>(table);
  return reinterpret_cast<Result (*)()>(slots[slot])();
}

TEST_F(PlaceholderTablesTest, RealSlotCounts) {
  struct Case {
    PlaceholderService service;
    int slots;
  } cases[] = {
      {PlaceholderService::Graphics, 141},
  };
  for (const Case &c : cases) EXPECT_EQ(ZTCore::PlaceholderSlotCount(c.service), c.slots) << int(c.service);
}

TEST_F(PlaceholderTablesTest, EachSlotAnswersWithItsType) {
  ZTServices::ResetNotices();
  const zt_api_t *zt = ZTCore::RootTable();
  // Float slots answer in the float register: an integer placeholder there
  // leaves whatever the register held.
  for (int slot : {34, 40, 61, 64}) EXPECT_EQ(Call<float>(zt->graphics, slot), 0.0f) << "graphics slot " << slot;
  EXPECT_EQ(Call<void *>(zt->graphics, 35), nullptr);  // GetBitmap
  EXPECT_EQ(Call<int>(zt->graphics, 44), 2048);        // GetMaxTextureSize without a renderer
  EXPECT_EQ(Call<int>(zt->graphics, 63), -1);          // FindShaderTexture: not found
  Call<void>(zt->graphics, 140);                       // the last graphics slot exists
  const auto texts = HistoryTexts();
  int graphics_notices = 0;
  for (const std::string &text : texts) graphics_notices += text == "[SYSTEM] Graphics: not available yet.";
  EXPECT_EQ(graphics_notices, 1);  // said once, however often asked
}

}  // namespace

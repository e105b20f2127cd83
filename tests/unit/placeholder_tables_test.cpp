// Service tables not built yet: the program sees a table where the root
// table promises one, even when the service has no operations.
#include "main/placeholder_tables.h"

#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "main/root_table.h"
#include "test_support.h"

namespace {

using ZTCore::PlaceholderService;

class PlaceholderTablesTest : public ZTTest::EngineFixture {};

TEST_F(PlaceholderTablesTest, ReservedSlotIsATableWithoutOperations) {
  const zt_api_t *zt = ZTCore::RootTable();
  EXPECT_EQ(ZTCore::PlaceholderSlotCount(PlaceholderService::Reserved), 0);
  EXPECT_NE(zt->reserved_45, nullptr);
  EXPECT_EQ(zt->graphics, ZTGraphics::GraphicsTable());  // the real table replaced its placeholder
}

}  // namespace

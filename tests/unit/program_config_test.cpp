// Feature lists, conditional package entries and the graphics package choice.
#include <gtest/gtest.h>

#include "main/config.h"
#include "main/program_config.h"

namespace {

TEST(FeatureList, WholeTokensOnly) {
  struct Case {
    const char *list, *name;
    bool holds;
  } cases[] = {
      {"A, B;C", "A", true},
      {"A, B;C", "B", true},
      {"A, B;C", "C", true},
      {"ABC", "A", false},
      {"ABC", "AB", false},
      {"ABC", "ABC", true},
      {"", "A", false},
      {"NO_POPUPS", "NO_POPUPS", true},
      {"XNO_POPUPS", "NO_POPUPS", false},
      {"NO_POPUPS_X,Y", "NO_POPUPS", false},
  };
  // Tokens are separated by commas, semicolons or spaces and compared whole. A name that is only a
  // prefix, suffix or part of a longer token does not match, and an empty list holds nothing.
  for (const Case &c : cases) EXPECT_EQ(ZTCore::ListHasToken(c.list, c.name), c.holds) << c.list << " / " << c.name;
}

// A res condition compares width and height using >=, <=, == or =, or no operator (which means
// equal), and * matches any value. resolution= accepts either orientation. Unknown conditions and
// unset features fail.
TEST(PackageConditions, Table) {
  struct Case {
    const char *condition;
    int width, height;
    bool holds;
  } cases[] = {
      {"open", 1, 1, true},
      {"res>=1280x*", 1920, 1080, true},
      {"res>=1280x*", 1024, 768, false},
      {"res<=1280x720", 1280, 720, true},
      {"res<=1280x720", 1281, 720, false},
      {"res==1920x1080", 1920, 1080, true},
      {"res=1920x1080", 1920, 1081, false},
      {"res1920x1080", 1920, 1080, true},
      {"res*x1080", 640, 1080, true},
      {"resolution=1080x1920", 1920, 1080, true},
      {"resolution=1080x1920", 1080, 1920, true},
      {"resolution=1080x1920", 1280, 720, false},
      {"feature=SOME_FEATURE_NOBODY_SETS", 1280, 720, false},
      {"unknown", 1280, 720, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ZTCore::PackageConditionHolds(c.condition, c.width, c.height), c.holds)
        << c.condition << " at " << c.width << "x" << c.height;
}

TEST(PackageLists, ConditionalEntriesAndShortNames) {
  // Entries written @condition:name are kept only when the condition holds at 1920x1080, so sd is
  // dropped. The single-letter entry x is also left out of the result.
  auto names = ZTCore::PackageNames("base,@res>=1280x*:hd,@res<=1024x*:sd,x,@open:extra", 1920, 1080);
  EXPECT_EQ(names, (std::vector<std::string>{"base", "hd", "extra"}));
}

TEST(GraphicsPackage, ClosestTrailingNumberToTheReferenceHeight) {
  // The package whose trailing number, after - or _, is closest to the third argument wins: 1000
  // picks 1080 and 700 picks 720. When the second argument is already closest, the answer is
  // empty.
  EXPECT_EQ(ZTCore::ChooseGraphicsPackage("gfx-480,gfx-720,gfx_1080", 480, 1000), "gfx_1080");
  EXPECT_EQ(ZTCore::ChooseGraphicsPackage("gfx-480,gfx-720,gfx_1080", 480, 700), "gfx-720");
  EXPECT_EQ(ZTCore::ChooseGraphicsPackage("gfx-480,gfx-720", 720, 720), "");  // base is already closest
}

}  // namespace

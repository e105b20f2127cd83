/*
 * Checks three crash-report helpers from ZTCrash: the text picked for each crash kind, the layout
 * of one stack-frame line, and which module paths are written in full.
 */
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/crash_report.h"

namespace {

TEST(CrashReport, DescriptionsByKind) {
  const char *expected[] = {
      "General exception", "Invalid parameter exception", "Pure call exception", "Signal abort", "Signal interrupt",
      "Signal terminate",  "Stack overflow exception"};
  // Kinds 0 to 6 index the table in order; 7 and -1, just past either end, both fall back to the
  // unknown text.
  for (int kind = 0; kind < 7; ++kind) EXPECT_STREQ(ZTCrash::CrashDescription(kind), expected[kind]);
  EXPECT_STREQ(ZTCrash::CrashDescription(7), "Unknown exception");
  EXPECT_STREQ(ZTCrash::CrashDescription(-1), "Unknown exception");
}

TEST(CrashReport, FrameLines) {
  char line[128];
  ASSERT_GT(ZTCrash::FormatFrame(line, sizeof line, 0, "C:/src/game.c", 42, "Update"), 0u);
  EXPECT_STREQ(line, "0. C:/src/game.c:42 Update\n");
  ZTCrash::FormatFrame(line, sizeof line, 7, nullptr, 0, "Unknown [ntdll.dll+0x1f2e]");
  EXPECT_STREQ(line, "7. Unknown:0 Unknown [ntdll.dll+0x1f2e]\n");
  ZTCrash::FormatFrame(line, sizeof line, 3, "", 0, nullptr);
  EXPECT_STREQ(line, "3. Unknown:0 Unknown\n");
  // A line that does not fit adds nothing rather than half a frame.
  EXPECT_EQ(ZTCrash::FormatFrame(line, 10, 1, "C:/a/long/path.c", 1, "Function"), 0u);
}

TEST(CrashReport, ModulesWrittenInFull) {
  struct Case {
    const char *path;
    bool full;
  } cases[] = {
      {"C:\\Games\\zenta.exe", true},
      {"Z:/build/ZENTA.EXE", true},
      {"prog.dll", true},
      {"C:\\x\\PROG.DLL", true},
      {"d:/m/module-steam.dll", true},
      {"Module-Galaxy.dll", true},
      {"module-kartridge.dll", true},
      {"C:\\windows\\system32\\ntdll.dll", false},
      {"myprog.dll", false},
      {"prog.dll.bak", false},
      {"exe", false},
      {"", false},
      {nullptr, false},
  };
  // Case and slash kind are ignored, but the file name must match whole: a name that only ends in
  // an accepted one, an extra extension, empty and null all give false.
  for (const Case &c : cases) EXPECT_EQ(ZTCrash::ModuleWrittenInFull(c.path), c.full) << (c.path ? c.path : "null");
}

}  // namespace

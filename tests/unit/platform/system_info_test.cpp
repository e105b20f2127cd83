/*
 * Checks the pure helpers behind the system information text, the shared store that feeds its
 * per-field lines, the adapter and time device identifiers, and the cursor name lookup.
 * StoreGathered and SetGpuName write process-wide state that Line and SystemInfoText read
 * afterwards, so the store test sets a GPU name and then clears it with a null one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cursors.h"
#include "platform/system_info.h"

namespace {

// TrimBrand takes an explicit length and strips leading and trailing spaces, tabs, CR and LF while
// keeping inner runs. All-space and empty input give an empty string.
TEST(SystemInfo, BrandStringsAreTrimmed) {
  struct Case {
    const char *brand, *trimmed;
  } cases[] = {
      {"        Intel(R) Xeon(R) CPU @ 2.20GHz", "Intel(R) Xeon(R) CPU @ 2.20GHz"},
      {"AMD EPYC 7B13 64-Core Processor\t\r\n   ", "AMD EPYC 7B13 64-Core Processor"},
      {"  inner  spaces stay ", "inner  spaces stay"},
      {"                                                ", ""},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(ZTSystemInfo::TrimBrand(c.brand, strlen(c.brand)), c.trimmed) << c.brand;
  // The 48 bytes of cpuid need not end in a zero.
  char full[48];
  memset(full, 'x', sizeof full);
  // With no zero in the buffer, all 48 bytes are kept and nothing is read past them.
  EXPECT_EQ(ZTSystemInfo::TrimBrand(full, sizeof full), std::string(48, 'x'));
}

// Rounds up to whole gibibytes: 2^30 + 1 gives 2, 16 GiB less one 4096-byte page gives 16, and 0
// gives 0.
TEST(SystemInfo, MemoryIsRoundedUpToWholeGigabytes) {
  const uint64_t gib = uint64_t(1) << 30;
  EXPECT_EQ(ZTSystemInfo::GigabytesRoundedUp(gib), 1u);
  EXPECT_EQ(ZTSystemInfo::GigabytesRoundedUp(gib + 1), 2u);
  EXPECT_EQ(ZTSystemInfo::GigabytesRoundedUp(16 * gib - 4096), 16u);
  EXPECT_EQ(ZTSystemInfo::GigabytesRoundedUp(0), 0u);

  // The text is four lines in the order CPU, GPU, Memory, OS, with no trailing newline. An empty
  // GPU and zero memory both print as Unknown.
  ZTSystemInfo::SystemInfo info;
  info.cpu = "Some CPU";
  info.os = "Windows 10.0.19045";
  EXPECT_EQ(ZTSystemInfo::BuildSystemInfoText(info),
            "CPU: Some CPU\nGPU: Unknown\nMemory: Unknown\nOS: Windows 10.0.19045");
  info.memory_bytes = gib + 1;
  info.gpu = "Adapter";
  EXPECT_EQ(ZTSystemInfo::BuildSystemInfoText(info),
            "CPU: Some CPU\nGPU: Adapter\nMemory: 2 GB\nOS: Windows 10.0.19045");
}

// CPU text is cut to 48 characters when stored. The memory line shows rounded gigabytes followed
// by the raw count: 3 << 30 = 3221225472.
TEST(SystemInfo, StoredInformationFeedsTheTextLinesAndTheRendererSeam) {
  ZTSystemInfo::SystemInfo info;
  info.memory_bytes = uint64_t(3) << 30;
  info.cpu = std::string(60, 'c');  // longer than cpuid can give
  info.gpu = "Display";
  ZTSystemInfo::StoreGathered(info);
  EXPECT_EQ(ZTSystemInfo::Line("CPU"), std::string(48, 'c'));
  EXPECT_EQ(ZTSystemInfo::Line("Memory"), "3 GB (3221225472 bytes)");
  // A failed memory query keeps the value from before.
  info.memory_bytes = 0;
  ZTSystemInfo::StoreGathered(info);
  EXPECT_EQ(ZTSystemInfo::Line("Memory"), "3 GB (3221225472 bytes)");
  // A GPU name set from outside overrides the gathered one in both Line and the full text, and a
  // null name brings back Unknown.
  ZTSystemInfo::SetGpuName("Renderer GPU");
  EXPECT_EQ(ZTSystemInfo::Line("GPU"), "Renderer GPU");
  EXPECT_NE(std::string(ZTSystemInfo::SystemInfoText()).find("\nGPU: Renderer GPU\n"), std::string::npos);
  ZTSystemInfo::SetGpuName(nullptr);
  EXPECT_EQ(ZTSystemInfo::Line("GPU"), "Unknown");
  ZTSystemInfo::StoreGathered(ZTSystemInfo::SystemInfo{});
}

// The adapter id is the index as two hex digits, then the six address bytes in lowercase hex, then
// a newline. The time id is "TIME", the first value in hex, "x", then the second value in hex.
TEST(SystemInfo, DeviceIdentifiers) {
  const uint8_t address[6] = {0x02, 0x42, 0xac, 0x11, 0x00, 0x0f};
  EXPECT_EQ(ZTSystemInfo::AdapterDeviceId(0, address), "000242ac11000f\n");
  EXPECT_EQ(ZTSystemInfo::AdapterDeviceId(3, address), "030242ac11000f\n");
  EXPECT_EQ(ZTSystemInfo::TimeDeviceId(0x65f0a1b2, 0x1234), "TIME65f0a1b2x1234");
}

// Lookup is exact and case-sensitive. "NULL", a null name and the hide feature all give kHidden,
// and unknown names fall back to index 0.
TEST(Cursors, NamesChooseTableEntriesOrHide) {
  struct Case {
    const char *name;
    bool hide_feature;
    int index;
  } cases[] = {
      {"ARROW", false, 0},
      {"IBEAM", false, 2},
      {"HELP", false, 12},
      {"NULL", false, ZTCursor::kHidden},
      {nullptr, false, ZTCursor::kHidden},
      {"BANANA", false, 0},
      {"ibeam", false, 0},  // exact match only
      {"IBEAM", true, ZTCursor::kHidden},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ZTCursor::ChooseCursor(c.name, c.hide_feature), c.index) << (c.name ? c.name : "null");
  // Every table name maps back to its own index, and the index just past the end has no name.
  for (int i = 0; i < ZTCursor::kCursorCount; ++i) EXPECT_EQ(ZTCursor::ChooseCursor(ZTCursor::CursorName(i), false), i);
  EXPECT_EQ(ZTCursor::CursorName(ZTCursor::kCursorCount), nullptr);
}

}  // namespace

// Texts from window messages, and the window's size and style per mode.
#include "platform/window_texts.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/window_layout.h"

namespace {

using namespace ZTWindow;

// Backslashes become slashes, and each whole ".." removes the component before it but never the
// drive. In the UNC case the share itself is removed, leaving "//server/f". Non-ASCII UTF-8 bytes
// pass through unchanged.
TEST(DropPath, Normalised) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"C:\\a\\b\\..\\c.txt", "C:/a/c.txt"},
      {"C:\\a\\b\\..\\..\\c.txt", "C:/c.txt"},
      {"C:\\..\\..\\windows\\x", "C:/windows/x"},  // never past the drive
      {"C:\\a\\..b\\c", "C:/a/..b/c"},             // only whole ".." components
      {"C:\\a\\b\\..", "C:/a"},
      {"\\\\server\\share\\..\\f", "//server/f"},
      {"C:\\d\xC3\xA9j\xC3\xA0\\f.txt", "C:/d\xC3\xA9j\xC3\xA0/f.txt"},
  };
  for (const auto &c : cases) EXPECT_EQ(NormaliseDropPath(c.in), c.out) << c.in;
}

TEST(DropPath, LongPathsAreCutOnACharacterBoundary) {
  // 603 ASCII bytes are cut to exactly kDropPathLimit.
  const std::string ascii = "C:\\" + std::string(600, 'x');
  EXPECT_EQ(NormaliseDropPath(ascii).size(), kDropPathLimit);
  std::string accented = "C:/";
  while (accented.size() < 600) accented += "\xC3\xA9";  // é, two bytes each
  // Two-byte characters are never split, so the cut keeps "C:/" plus 254 whole characters, 3 + 508
  // = 511 bytes, ending in the second byte of the last character.
  const std::string cut = NormaliseDropPath(accented);
  EXPECT_LE(cut.size(), kDropPathLimit);
  EXPECT_EQ(cut.size(), 511u);  // "C:/" plus 254 whole characters
  EXPECT_EQ(static_cast<unsigned char>(cut.back()), 0xA9);
  // A 4-byte limit would split the second three-byte character, so only the first survives.
  EXPECT_EQ(CutUtf8("\xE2\x82\xAC\xE2\x82\xAC", 4), "\xE2\x82\xAC");
  // A cut inside a "..." name leaves no ".." component at the end.
  const std::string dots = "C:/" + std::string(kDropPathLimit - 6, 'x') + "/...";
  EXPECT_EQ(NormaliseDropPath(dots), "C:/" + std::string(kDropPathLimit - 6, 'x'));
}

// Copy data ends at its length or its first zero byte, whichever comes first. A null pointer or a
// zero length gives an empty string, and 4 MiB passes through whole.
TEST(CopyData, ReadsNoFurtherThanItsLength) {
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(TextFromCopyData(unterminated, 3), "abc");
  EXPECT_EQ(TextFromCopyData("zt://x\0junk", 11), "zt://x");
  EXPECT_EQ(TextFromCopyData(nullptr, 100), "");
  EXPECT_EQ(TextFromCopyData("abc", 0), "");
  const std::string big(4 << 20, 'u');
  EXPECT_EQ(TextFromCopyData(big.data(), big.size()).size(), big.size());
}

// A forced size wins and gives a captioned window. Otherwise a windowed program keeps its size if
// it fits, and takes the desktop size when it is too large or zero. A window as wide as the
// desktop becomes a popup rather than captioned, and a non-windowed program is fullscreen at the
// desktop size.
TEST(WindowLayout, ModesAndSizes) {
  const Size desktop{1280, 720};
  const struct {
    bool forced;
    Size forced_size, program;
    bool windowed;
    Size size;
    WindowKind kind;
  } cases[] = {
      {false, {}, {800, 600}, true, {800, 600}, WindowKind::Captioned},
      {false, {}, {1280, 600}, true, {1280, 600}, WindowKind::Popup},   // as wide as the desktop
      {false, {}, {1920, 1080}, true, {1280, 720}, WindowKind::Popup},  // does not fit: the desktop
      {false, {}, {0, 0}, true, {1280, 720}, WindowKind::Popup},
      {false, {}, {800, 600}, false, {1280, 720}, WindowKind::Fullscreen},
      {true, {640, 480}, {800, 600}, false, {640, 480}, WindowKind::Captioned},
  };
  for (const auto &c : cases) {
    const WindowRequest request = ChooseWindowRequest(c.forced, c.forced_size, c.program, c.windowed, desktop);
    EXPECT_EQ(request.size.width, c.size.width);
    EXPECT_EQ(request.size.height, c.size.height);
    EXPECT_EQ(StyleFor(request, desktop).kind, c.kind) << c.program.width << "x" << c.program.height;
  }
  // These pin the exact style words for a captioned window, a windowed popup and fullscreen.
  EXPECT_EQ(StyleFor({{800, 600}, true}, desktop).style, 0x00CB0000u);
  EXPECT_EQ(StyleFor({{1280, 720}, true}, desktop).style, 0x80000000u);
  EXPECT_EQ(StyleFor({{1280, 720}, false}, desktop).style, 0x80000008u);
  int x, y;
  // Halves the spare room, truncating: (1280 - 816) / 2 = 232 and (720 - 639) / 2 = 40.5, which
  // becomes 40.
  CentreOnDesktop({816, 639}, desktop, x, y);
  EXPECT_EQ(x, 232);
  EXPECT_EQ(y, 40);
  // A window larger than the desktop is placed at 0,0 rather than at a negative offset.
  CentreOnDesktop({1300, 800}, desktop, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

// Positions are divided by the zoom: 61 / 2 = 30.5 becomes 30 and 61 / 0.5 = 122. Zero, negative
// and NaN factors are refused. The factor is shared state, so the last line puts it back to 1.
TEST(WindowLayout, PointerMapsBackThroughTheOverlayZoom) {
  const struct {
    float zoom;
    int x, y, want_x, want_y;
  } cases[] = {
      {2.0f, 100, 61, 50, 30},         // the picture is magnified about the top-left corner
      {0.5f, 100, 61, 200, 122},       // and shrunk the same way
      {1.0000005f, 100, 61, 100, 61},  // within the tolerance of 1: no zoom
      {0.0f, 100, 61, 100, 61},        // refused factors leave positions alone
      {-2.0f, 100, 61, 100, 61},      {std::numeric_limits<float>::quiet_NaN(), 100, 61, 100, 61},
  };
  for (const auto &c : cases) {
    SetPointerZoom(c.zoom);
    int x = c.x, y = c.y;
    MapThroughPointerZoom(x, y);
    EXPECT_EQ(x, c.want_x) << c.zoom;
    EXPECT_EQ(y, c.want_y) << c.zoom;
  }
  SetPointerZoom(1.0f);
}

}  // namespace

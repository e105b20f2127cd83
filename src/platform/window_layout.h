// Where the window goes and how it looks: the size the engine asks for and
// the styles of each mode. Portable so that every mode is tested without a
// display. Threads: any.
#pragma once
#include <cstdint>

namespace ZTWindow {

struct Size {
  int width = 0, height = 0;
};

struct WindowRequest {
  Size size;  // client size (the desktop in fullscreen)
  bool windowed = true;
};

// Until display modes are chosen from lists: a forced resolution, else the
// program's size when set and fitting the desktop, else the desktop.
WindowRequest ChooseWindowRequest(bool forced, Size forced_size, Size program, bool windowed, Size desktop);

enum class WindowKind { Captioned, Popup, Fullscreen };
struct WindowStyle {
  WindowKind kind;
  uint32_t style;
  uint32_t extended_style;
};
constexpr uint32_t kCaptionedStyle = 0x00CB0000;  // caption, system menu, minimise and maximise boxes
constexpr uint32_t kPopupStyle = 0x80000000;
constexpr uint32_t kFullscreenStyle = 0x80000008;
constexpr uint32_t kAppWindow = 0x00040000, kWindowEdge = 0x00000100;

WindowStyle StyleFor(const WindowRequest &request, Size desktop);

// Top-left corner of a window of `outer` size centred on the desktop, kept
// on screen so the caption stays reachable.
void CentreOnDesktop(Size outer, Size desktop, int &x, int &y);

// The developer's overlay zoom as the pointer sees it: the picture is
// magnified by `factor` about the screen's top-left corner (the zoom origin),
// so a client position maps back to (position - origin) / factor. A factor
// within 0.000001 of 1 (or not finite and above 0) leaves positions alone.
void SetPointerZoom(float factor);
void MapThroughPointerZoom(int &x, int &y);

}  // namespace ZTWindow

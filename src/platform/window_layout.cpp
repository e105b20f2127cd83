/*
 * Decides the engine window's layout without touching a display: the client size and mode to
 * request, the style bits for each mode, and where a window sits on the desktop.
 * ChooseWindowRequest's result feeds StyleFor and CentreOnDesktop. SetPointerZoom stores an atomic
 * factor that MapThroughPointerZoom reads from any thread to divide pointer positions.
 */
#include "platform/window_layout.h"

#include <atomic>
#include <cmath>

namespace ZTWindow {

WindowRequest ChooseWindowRequest(bool forced, Size forced_size, Size program, bool windowed, Size desktop) {
  WindowRequest request;
  request.windowed = windowed;
  if (forced && forced_size.width > 0 && forced_size.height > 0) {
    request.size = forced_size;
    request.windowed = true;
  } else if (program.width > 0 && program.height > 0 && program.width <= desktop.width &&
             program.height <= desktop.height) {
    request.size = program;
  } else {
    request.size = desktop;
  }
  if (!request.windowed) request.size = desktop;
  return request;
}

WindowStyle StyleFor(const WindowRequest &request, Size desktop) {
  if (!request.windowed) return {WindowKind::Fullscreen, kFullscreenStyle, kAppWindow};
  // Captioned only when smaller than the desktop in both dimensions, so a 1600x900 window on a
  // 1600x900 desktop is a popup.
  if (request.size.width < desktop.width && request.size.height < desktop.height)
    return {WindowKind::Captioned, kCaptionedStyle, kAppWindow | kWindowEdge};
  return {WindowKind::Popup, kPopupStyle, kAppWindow | kWindowEdge};
}

void CentreOnDesktop(Size outer, Size desktop, int &x, int &y) {
  x = (desktop.width - outer.width) / 2;
  y = (desktop.height - outer.height) / 2;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
}

namespace {
std::atomic<float> g_pointer_zoom{1.0f};
}  // namespace

void SetPointerZoom(float factor) {
  const bool zoomed = std::isfinite(factor) && factor > 0.0f && std::fabs(factor - 1.0f) >= 0.000001f;
  g_pointer_zoom = zoomed ? factor : 1.0f;
}

void MapThroughPointerZoom(int &x, int &y) {
  const float zoom = g_pointer_zoom;
  if (zoom == 1.0f) return;
  constexpr float kOriginX = 0.0f, kOriginY = 0.0f;
  // Truncates toward zero: with zoom 2, x 301 maps to 150.
  x = int((float(x) - kOriginX) / zoom);
  y = int((float(y) - kOriginY) / zoom);
}

}  // namespace ZTWindow

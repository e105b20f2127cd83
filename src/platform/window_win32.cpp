// The engine window on Win32: creation, the window procedure and the
// second-instance hand-over.
#include <windows.h>
// Needs windows.h first.
#include <shellapi.h>
#include <windowsx.h>

#include <cmath>
#include <cstring>
#include <string>

#include "diagnostics/crash_report.h"
#include "diagnostics/log.h"
#include "diagnostics/settings.h"
#include "platform/cursors.h"
#include "platform/input_state.h"
#include "platform/window.h"
#include "platform/window_texts.h"

namespace ZTWindow {
namespace {

// Registered in CreateEngineWindow and unregistered in DestroyEngineWindow; other windows of this
// class go straight to the default procedure.
constexpr wchar_t kClassName[] = L"ZentaWindowClass";
// The dwData tag that FindOtherInstanceWindow sends and WM_COPYDATA checks; copy-data messages
// with any other tag go to the default procedure.
constexpr ULONG_PTR kLaunchUriMessage = 666;
constexpr int kIconResource = 102;

Hooks g_hooks;
HWND g_window = nullptr;
HDC g_device_context = nullptr;
WindowRequest g_request;
bool g_fullscreen = false;
RECT g_fullscreen_rect{};
// Activity is "activated and not minimised". Wine without a window manager
// minimises without an activation message, so the size message keeps the
// minimised half.
bool g_activated = true;
bool g_minimised = false;
bool g_active = true;
bool g_clip_after_release = false;  // asked for through SetCursorClipping
// The last pointer position in program coordinates, reused for wheel events and for the releases
// posted when focus goes.
int g_last_x = 0, g_last_y = 0;
std::string g_launch_uri;

// The first call counts the UTF-8 text including its terminator, and the resize drops that
// terminator; null or unconvertible text gives an empty string.
std::wstring Wide(const char *text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text ? text : "", -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text ? text : "", -1, wide.data(), n);
  wide.resize(wcslen(wide.c_str()));
  return wide;
}

std::string Utf8(const wchar_t *text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(strlen(out.c_str()));
  return out;
}

zt_program_t *Program() { return g_hooks.program ? g_hooks.program() : nullptr; }
const zt_api_t *Api() {
  zt_program_t *program = Program();
  return program ? program->api : nullptr;
}

// Returns false when no program or api can be reached, so callers that strdup'd strings into the
// event can free them.
bool Post(zt_event_t &event) {
  const zt_api_t *api = Api();
  if (!api) return false;
  api->PostEvent(&event);
  return true;
}

// The event is zeroed before the typed views below are laid over it, so any field a view does not
// set reads as zero.
zt_event_t NewEvent(uint32_t type) {
  zt_event_t event;
  memset(&event, 0, sizeof event);
  event.type = type;
  return event;
}

void PostKey(uint32_t type, int code) {
  zt_event_t event = NewEvent(type);
  reinterpret_cast<zt_key_event_t *>(&event)->code = code;
  Post(event);
}

void PostButton(uint32_t type, int button, int x, int y) {
  zt_event_t event = NewEvent(type);
  auto *press = reinterpret_cast<zt_button_event_t *>(&event);
  press->pointer = 0;
  press->button = button;
  press->x = x;
  press->y = y;
  Post(event);
}

// Re-applies the program's display parameters block (the 104 bytes from its
// command line pointer), with the windowed flag inverted for Alt+Enter.
void Reinitialize(bool toggle_windowed) {
  zt_program_t *program = Program();
  if (!program || !program->api) return;
  unsigned char block[104];
  // Works on a copy, so the program's record itself is not changed; with the toggle, a nonzero
  // byte 41 becomes 0 and a zero one becomes 1.
  memcpy(block, &program->command_line, sizeof block);
  if (toggle_windowed) block[41] = block[41] ? 0 : 1;
  program->api->ReinitializeWithParameters(block);
}

RECT ClientRectOnScreen() {
  RECT rect{};
  GetClientRect(g_window, &rect);
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  MapWindowPoints(g_window, nullptr, corners, 2);
  return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// A message's client position in the program's coordinates: the overlay
// zoom magnifies the picture, and in fullscreen the requested size may
// differ from the client area.
void ProgramPosition(LPARAM lparam, int &x, int &y) {
  x = GET_X_LPARAM(lparam);
  y = GET_Y_LPARAM(lparam);
  // Zoom comes first, then the fullscreen scale: with a 1280x720 request in a 1920x1080 client, x
  // 960 becomes 960 * 1280 / 1920 = 640.
  MapThroughPointerZoom(x, y);
  if (!g_fullscreen) return;
  RECT client{};
  GetClientRect(g_window, &client);
  if (client.right > 0) x = int(x * double(g_request.size.width) / client.right);
  if (client.bottom > 0) y = int(y * double(g_request.size.height) / client.bottom);
}

// What was held when focus went elsewhere would never see its release.
void ReleaseHeldInput() {
  // Checks keyboard codes 1 to 255, then the mouse-button codes, and posts a release for each
  // whose state still reads down; buttons are reported at the last known position.
  for (int code = 1; code <= 255; ++code)
    if (ZTInput::PeekKeyState(code) & ZTInput::kKeyDown) PostKey(ZT_EVENT_KEY_UP, code);
  for (int code = ZTInput::kMouseButtonLeft; code <= ZTInput::kMouseButtonLast; ++code)
    if (ZTInput::PeekKeyState(code) & ZTInput::kKeyDown)
      PostButton(ZT_EVENT_POINTER_RELEASED, code, g_last_x, g_last_y);
}

void UpdateActive() {
  const bool active = g_activated && !g_minimised;
  // Acts only on a change, so repeated size and activate messages post one event.
  if (active == g_active) return;
  g_active = active;
  // Once shutdown is signalled, no activation event is posted, but held input is still released
  // and the hook is still told.
  if (!(g_hooks.shutdown_signalled && g_hooks.shutdown_signalled())) {
    zt_event_t event = NewEvent(ZT_EVENT_ACTIVATION);
    reinterpret_cast<zt_activation_event_t *>(&event)->inactive = active ? 0 : 1;
    Post(event);
  }
  if (!active) ReleaseHeldInput();
  if (g_hooks.activation_changed) g_hooks.activation_changed(active);
  // A clip must not outlive focus: the cursor would stay trapped in a window
  // the player left. It comes back with focus when it was asked for.
  ClipCursorToWindow(active && g_clip_after_release);
}

void OnMouseMove(LPARAM lparam) {
  int x, y;
  ProgramPosition(lparam, x, y);
  // Only in fullscreen, where scaling can map neighbouring client pixels to one program position,
  // is a move that lands on the last position dropped.
  if (g_fullscreen && x == g_last_x && y == g_last_y) return;
  g_last_x = x;
  g_last_y = y;
  zt_event_t event = NewEvent(ZT_EVENT_POINTER_MOVED);
  auto *move = reinterpret_cast<zt_pointer_move_event_t *>(&event);
  move->pointer = 0;
  move->x = x;
  move->y = y;
  Post(event);
}

void OnButton(bool down, int button, LPARAM lparam, bool clips) {
  int x, y;
  ProgramPosition(lparam, x, y);
  PostButton(down ? ZT_EVENT_POINTER_PRESSED : ZT_EVENT_POINTER_RELEASED, button, x, y);
  // Only the left and right buttons clip: a press confines the cursor, and a release frees it
  // unless SetCursorClipping asked to keep it.
  if (!clips) return;
  if (down)
    ClipCursorToWindow(true);
  else if (!g_clip_after_release)
    ClipCursorToWindow(false);
}

void OnDropFiles(HDROP drop) {
  POINT point{};
  DragQueryPoint(drop, &point);
  // One more than the limit leaves room for the terminator; only the first dropped file is read,
  // and DragFinish frees the handle once the name and point are copied.
  wchar_t wide[kDropPathLimit + 1] = {};
  DragQueryFileW(drop, 0, wide, UINT(kDropPathLimit + 1));
  DragFinish(drop);
  const std::string path = NormaliseDropPath(Utf8(wide));
  ZT_LOG(ZT_LOG_INFO, "Dragged and dropped file '%s'.", path.c_str());
  zt_event_t event = NewEvent(ZT_EVENT_FILE_DROPPED);
  auto *dropped = reinterpret_cast<zt_drop_event_t *>(&event);
  dropped->x = point.x;
  dropped->y = point.y;
  // After a successful post the event owns this copy; otherwise it is freed here.
  dropped->path = strdup(path.c_str());
  if (!Post(event)) free(dropped->path);
}

void OnLaunchUri(const COPYDATASTRUCT *data) {
  // Kept even when no program takes the event, so LastLaunchUri still answers.
  g_launch_uri = TextFromCopyData(data->lpData, data->cbData);
  zt_event_t event = NewEvent(ZT_EVENT_PLATFORM_MESSAGE);
  auto *message = reinterpret_cast<zt_platform_message_event_t *>(&event);
  // Both strings belong to the event once posted; a failed post frees them here.
  message->key = strdup("launch-uri");
  message->value = strdup(g_launch_uri.c_str());
  if (!Post(event)) {
    free(message->key);
    free(message->value);
  }
}

// Alt, digits and letters with Alt held are the program's: no beep, no menu.
bool SwallowedSystemKey(WPARAM key) {
  return key == VK_MENU || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
}

// While g_window is still null, during CreateWindowExW, every message goes through the switch;
// anything that breaks out of it reaches DefWindowProcW.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Other windows of the class (the rendering context's temporary window)
  // are not the engine's: destroying one must not end the message loop.
  if (g_window && window != g_window) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      // A maximise is undone at once, and the program's display parameters are applied again.
      if (wparam == SIZE_MAXIMIZED) {
        ShowWindow(window, SW_RESTORE);
        ZT_LOG(ZT_LOG_SYSTEM, "Window maximized: size %dx%d..", LOWORD(lparam), HIWORD(lparam));
        Reinitialize(false);
      } else if (wparam == SIZE_MINIMIZED) {
        g_minimised = true;
        UpdateActive();
      } else if (wparam == SIZE_RESTORED && g_minimised) {
        // A restore counts only after a minimise; restores from other states change nothing.
        g_minimised = false;
        UpdateActive();
      }
      return 0;
    case WM_ACTIVATE:
      g_activated = LOWORD(wparam) != WA_INACTIVE;
      // The high word is nonzero when the window is minimised, so activating a minimised window
      // still reads as inactive.
      g_minimised = HIWORD(wparam) != 0;
      UpdateActive();
      if (g_activated) ZTCursor::ApplyCursorInClientArea();
      break;  // the default procedure gives the activated window keyboard focus
    // Validating without painting stops Windows from sending WM_PAINT again.
    case WM_PAINT: ValidateRect(window, nullptr); return 0;
    case WM_SETCURSOR:
      // The class has no cursor of its own: the program's choice is set
      // whenever the pointer is over the client area.
      if (LOWORD(lparam) == HTCLIENT) {
        ZTCursor::ApplyCursorInClientArea();
        return TRUE;
      }
      break;
    case WM_CLOSE: {
      // Delivered at once rather than queued, between the crash reporter's enter and leave marks;
      // with no deliver_now hook the answer is 0, and shutdown is signalled.
      zt_event_t event = NewEvent(ZT_EVENT_CLOSE_REQUESTED);
      ZTCrash::EnterProgramFromWindowProcedure();
      const int answer = g_hooks.deliver_now ? g_hooks.deliver_now(&event) : 0;
      ZTCrash::LeaveProgramFromWindowProcedure();
      if (answer != 2 && g_hooks.signal_shutdown) g_hooks.signal_shutdown();
      // The default procedure is never reached, so the window is not destroyed here.
      return 0;
    }
    case WM_COPYDATA: {
      const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(lparam);
      if (!data || data->dwData != kLaunchUriMessage) break;
      OnLaunchUri(data);
      return TRUE;
    }
    case WM_NCCALCSIZE:
      // Skipped while g_window is null, so creation itself triggers no re-initialisation.
      if (g_window) {
        const RECT *proposed = reinterpret_cast<const RECT *>(lparam);
        RECT current{};
        GetWindowRect(window, &current);
        // With wparam set, lparam's first rectangle is the proposed window rectangle; a change of
        // width or height, or a message without wparam, re-applies the parameters.
        if (!wparam || !proposed || proposed->right - proposed->left != current.right - current.left ||
            proposed->bottom - proposed->top != current.bottom - current.top)
          Reinitialize(false);
      }
      break;
    case WM_KEYDOWN:
    // Only the low byte of the virtual-key code is reported.
    case WM_KEYUP: PostKey(message == WM_KEYDOWN ? ZT_EVENT_KEY_DOWN : ZT_EVENT_KEY_UP, int(wparam & 0xFF)); return 0;
    case WM_CHAR:
      // One byte per character: Latin-1 fits, anything wider has no byte.
      if (wparam <= 0xFF) {
        zt_event_t event = NewEvent(ZT_EVENT_CHARACTER);
        reinterpret_cast<zt_character_event_t *>(&event)->character = uint8_t(wparam);
        Post(event);
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+Enter toggles windowed mode; the release of its Enter is swallowed too, below.
      if (wparam == VK_RETURN) {
        Reinitialize(true);
        return 0;
      }
      // System keys set the key state here directly, down and pressed, and clear it on release.
      ZTInput::SetKeyState(int(wparam & 0xFF), ZTInput::kKeyDown | ZTInput::kKeyPressed);
      PostKey(ZT_EVENT_KEY_DOWN, int(wparam & 0xFF));
      if (SwallowedSystemKey(wparam)) return 0;
      break;
    case WM_SYSKEYUP:
      ZTInput::SetKeyState(int(wparam & 0xFF), 0);
      if (wparam == VK_RETURN) return 0;
      PostKey(ZT_EVENT_KEY_UP, int(wparam & 0xFF));
      if (SwallowedSystemKey(wparam)) return 0;
      break;
    case WM_SYSCOMMAND:
      // The system uses the command's low four bits, so they are masked off before comparing;
      // SC_KEYMENU would open the window menu.
      if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
      break;
    case WM_MOUSEMOVE: OnMouseMove(lparam); return 0;
    // Button codes are 510 left, 511 right and 512 middle, with 513 or 514 for the first or second
    // X button, since GET_XBUTTON_WPARAM gives 1 or 2.
    case WM_LBUTTONDOWN: OnButton(true, 510, lparam, true); return 0;
    case WM_LBUTTONUP: OnButton(false, 510, lparam, true); return 0;
    case WM_RBUTTONDOWN: OnButton(true, 511, lparam, true); return 0;
    case WM_RBUTTONUP: OnButton(false, 511, lparam, true); return 0;
    case WM_MBUTTONDOWN: OnButton(true, 512, lparam, false); return 0;
    case WM_MBUTTONUP: OnButton(false, 512, lparam, false); return 0;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
      OnButton(message == WM_XBUTTONDOWN, 512 + GET_XBUTTON_WPARAM(wparam), lparam, false);
      return TRUE;
    case WM_MOUSEWHEEL: {
      // One notch is WHEEL_DELTA, 120, in either direction; the wheel is posted at the last move
      // position and also added to the analog wheel value.
      const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
      zt_event_t event = NewEvent(ZT_EVENT_MOUSE_WHEEL);
      auto *wheel = reinterpret_cast<zt_wheel_event_t *>(&event);
      wheel->x = g_last_x;
      wheel->y = g_last_y;
      wheel->delta = delta;
      Post(event);
      ZTInput::AddAnalogValue(ZTInput::kMouseWheel, float(delta));
      return 0;
    }
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wparam)); return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Carries the wanted caption into MatchCaption and the first matching window back out.
struct InstanceSearch {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM argument) {
  auto *search = reinterpret_cast<InstanceSearch *>(argument);
  wchar_t caption[512] = {};
  // Captions are read up to 511 characters, so a longer title never matches.
  GetWindowTextW(window, caption, 512);
  if (search->title != caption) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

void SetWindowHooks(const Hooks &hooks) { g_hooks = hooks; }
bool IsSupported() { return true; }

Size DesktopSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

bool CreateEngineWindow(const WindowRequest &request, const char *title, bool accept_drops) {
  // A second call keeps the existing window and its size, and reports success.
  if (g_window) {
    ZT_LOG(ZT_LOG_SYSTEM, "Window already created.");
    return true;
  }
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  // Its own device context: the rendering context keeps one for the window's life.
  window_class.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  window_class.lpfnWndProc = WindowProcedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
  window_class.hIconSm = window_class.hIcon;
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);

  const Size desktop = DesktopSize();
  // Stored before creation, because ProgramPosition reads them for pointer messages.
  g_request = request;
  g_fullscreen = !request.windowed;
  const WindowStyle style = StyleFor(request, desktop);
  RECT rect{0, 0, request.size.width, request.size.height};
  // Grows the client rectangle by the frame of the chosen style, so outer is the size of the whole
  // window.
  AdjustWindowRectEx(&rect, style.style, FALSE, style.extended_style);
  const Size outer{rect.right - rect.left, rect.bottom - rect.top};
  int x = 0, y = 0;
  if (style.kind != WindowKind::Fullscreen) CentreOnDesktop(outer, desktop, x, y);

  g_activated = true;
  g_minimised = false;
  g_active = true;
  const std::wstring caption = Wide(title);
  HWND window = CreateWindowExW(style.extended_style, kClassName, caption.c_str(), style.style, x, y, outer.width,
                                outer.height, nullptr, nullptr, instance, nullptr);
  if (!window) {
    ZT_PRINT("! Zenta FAILED to Create Window.");
    return false;
  }
  g_window = window;
  // With CS_OWNDC this device context stays valid until DestroyEngineWindow releases it.
  g_device_context = GetDC(window);
  MoveWindow(window, x, y, outer.width, outer.height, FALSE);
  SetFocus(window);
  SetForegroundWindow(window);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetForegroundWindow(window);
  SetFocus(window);
  if (g_fullscreen) GetWindowRect(window, &g_fullscreen_rect);
  ZTDiagnostics::GetSettings().window = window;
  ZT_LOG(ZT_LOG_SYSTEM, "Created %swindow (%dx%d) on desktop (%dx%d).", g_fullscreen ? "fullscreen " : "",
         request.size.width, request.size.height, desktop.width, desktop.height);
  if (accept_drops) DragAcceptFiles(window, TRUE);
  return true;
}

void DestroyEngineWindow() {
  if (!g_window) return;
  ZT_LOG(ZT_LOG_SYSTEM, "Destroying window...");
  // The clip is freed first, since it would otherwise outlast the window.
  ClipCursor(nullptr);
  ZTDiagnostics::GetSettings().window = nullptr;
  HWND window = g_window;
  if (g_device_context) ReleaseDC(window, g_device_context);
  g_device_context = nullptr;
  // g_window is cleared before DestroyWindow, so the dying window's messages go through the switch
  // and WM_DESTROY still posts the quit.
  g_window = nullptr;
  DestroyWindow(window);
  UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
}

bool WindowExists() { return g_window != nullptr; }
bool IsActive() { return g_active; }
void *NativeWindow() { return g_window; }
void *NativeDeviceContext() { return g_device_context; }

void ClipCursorToWindow(bool on) {
  // Always released first, so a moved or resized window gets a fresh rectangle.
  ClipCursor(nullptr);
  if (!on || !g_window) return;
  const RECT client = ClientRectOnScreen();
  ClipCursor(&client);
}

void SetCursorClipping(bool on) {
  g_clip_after_release = on;
  // Applied now only while active; UpdateActive clips again when focus comes back.
  ClipCursorToWindow(on && g_active);
}

// Measured from the client area, as pointer events are, so a cursor sprite
// drawn at this position sits under the real cursor in every window mode.
zt_point_t GetMousePosition(int flag) {
  if (flag != 0 || !g_window) return {0, 0};
  POINT cursor{};
  GetCursorPos(&cursor);
  POINT origin{0, 0};
  ClientToScreen(g_window, &origin);
  // With the cursor at screen position 500,300 and the client corner at 100,50, this gives
  // 400,250.
  return {int32_t(cursor.x - origin.x), int32_t(cursor.y - origin.y)};
}

void SetMousePosition(int flag, float x, float y) {
  if (flag != 0 || !g_window || !std::isfinite(x) || !std::isfinite(y)) return;
  // Far beyond any screen, and safe to round.
  x = std::fmax(-1e6f, std::fmin(1e6f, x));
  y = std::fmax(-1e6f, std::fmin(1e6f, y));
  POINT origin{0, 0};
  ClientToScreen(g_window, &origin);
  // Half away from zero.
  SetCursorPos(origin.x + int(std::lround(x)), origin.y + int(std::lround(y)));
}

bool FindOtherInstanceWindow(const char *title, const std::string &uri) {
  InstanceSearch search;
  search.title = Wide(title);
  EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return false;
  if (!uri.empty()) {
    // The size counts the terminator, and the receiver's TextFromCopyData stops at it.
    COPYDATASTRUCT data{kLaunchUriMessage, DWORD(uri.size() + 1), const_cast<char *>(uri.c_str())};
    DWORD_PTR result = 0;
    // A hung first instance must not hang this one too.
    SendMessageTimeoutW(search.found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &result);
  }
  SetForegroundWindow(search.found);
  ShowWindow(search.found, SW_RESTORE);
  return true;
}

std::string LastLaunchUri() { return g_launch_uri; }

}  // namespace ZTWindow

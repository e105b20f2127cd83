// ContextImpWGL: the OpenGL context of the engine window through WGL, the
// display list and modes, window placement for a display mode, the
// offscreen framebuffer used when the render size differs from the client
// area, the swap interval and presenting.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diagnostics/log.h"
#include "renderer/gl_api.h"
#include "renderer/platform.h"
#include "renderer/renderer_opengl.h"

namespace ZTRenderer {
namespace {

using namespace ZTGL;

// WGL extension values.
constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
// Attribute names and values passed in the zero-terminated lists of wglChoosePixelFormatARB and
// wglCreateContextAttribsARB.
constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int WGL_PIXEL_TYPE_ARB = 0x2013;
constexpr int WGL_RED_BITS_ARB = 0x2015;
constexpr int WGL_GREEN_BITS_ARB = 0x2017;
constexpr int WGL_BLUE_BITS_ARB = 0x2019;
constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
constexpr int WGL_TYPE_RGBA_ARB = 0x202B;
constexpr int WGL_CONTEXT_MAJOR_VERSION_ARB = 0x2091;
constexpr int WGL_CONTEXT_MINOR_VERSION_ARB = 0x2092;
constexpr int WGL_CONTEXT_PROFILE_MASK_ARB = 0x9126;
constexpr int WGL_CONTEXT_CORE_PROFILE_BIT_ARB = 0x1;
constexpr int WGL_CONTEXT_OPENGL_NO_ERROR_ARB = 0x31B3;
constexpr GLenum GL_DEPTH_COMPONENT24_ = 0x81A6;

using GetExtensionsStringFn = const char *(WINAPI *)(HDC);
using ChoosePixelFormatFn = BOOL(WINAPI *)(HDC, const int *, const FLOAT *, UINT, int *, UINT *);
using CreateContextAttribsFn = HGLRC(WINAPI *)(HDC, HGLRC, const int *);
using SwapIntervalFn = BOOL(WINAPI *)(int);

// Kept for the process after the temporary context found them.
GetExtensionsStringFn g_get_extensions = nullptr;
// Create assigns these again each time its temporary context comes up; while they stay null,
// SetUpContext falls back to ChoosePixelFormat and wglCreateContext.
ChoosePixelFormatFn g_choose_pixel_format = nullptr;
CreateContextAttribsFn g_create_context_attribs = nullptr;
SwapIntervalFn g_swap_interval = nullptr;

// A null extension string counts as missing every token, so a driver without
// wglGetExtensionsStringARB results gets neither the no-error context nor tear control.
bool HasToken(const char *list, const char *name) { return list && HasExtension(list, name); }

// Owns one window's device context and OpenGL context, and optionally an offscreen framebuffer.
// The expected order is Create, then SetDisplayMode or OnWindowResized to size things, Present
// once per frame, and Destroy before the window goes away. While the offscreen exists,
// GetDefaultFramebuffer hands its name to the renderer, and Present stretches it onto the client
// area.
class ContextImpWGL : public ContextImplementation {
 public:
  ContextImpWGL() { enumerates_modes_itself = true; }
  ~ContextImpWGL() override = default;

  bool SetDisplayMode(int display, int width, int height, bool windowed) override;
  uint32_t GetDefaultFramebuffer() override { return framebuffer_; }
  int GetDisplayCount() override {
    EnumerateDisplays();
    return int(displays_.size());
  }
  void GetDisplaySize(int display, int &width, int &height) override;
  void *GetFunction(const char *name) override;
  std::vector<DisplayMode> GetDisplayModes(int display) override;
  bool Create(void *window, void *reserved, int first_version_index) override;
  void OnWindowResized(const DisplayParameters &parameters) override;
  void SetSwapInterval(int interval) override;
  void Destroy() override;
  bool Present() override;

 private:
  void *Resolve(const char *name);
  bool SetUpContext(HWND window, bool temporary, HDC &device, HGLRC &context);
  void EnumerateDisplays();
  bool DisplaySettings(int display, DEVMODEW &mode);
  bool LoadFramebufferFunctions();
  void DeleteOffscreen();
  void CreateOffscreen(int width, int height);
  void ReadClientSize();

  // Found with GetModuleHandleW, not loaded, so nothing frees it.
  HMODULE library_ = nullptr;
  // Zero when there is no offscreen, in which case the renderer draws straight into the window's
  // back buffer.
  GLuint framebuffer_ = 0, color_texture_ = 0, depth_texture_ = 0;
  // Size of the offscreen textures, used as the source rectangle when Present blits.
  int render_width_ = 0, render_height_ = 0;
  // Last client-area size read from the window; kept unchanged when GetClientRect fails.
  int client_width_ = 0, client_height_ = 0;
  bool no_error_ = false, swap_tear_ = false;
  HWND window_ = nullptr;
  HDC device_ = nullptr;
  HGLRC context_ = nullptr;
  // Device names of displays, with the primary first so display index 0 is always the primary one.
  std::vector<std::wstring> displays_;
  // Framebuffer and texture entry points, valid only while framebuffer_functions_ is true.
  Functions gl_;
  bool framebuffer_functions_ = false;
};

// Core OpenGL 1.1 functions are exported by OpenGL32.dll rather than returned by
// wglGetProcAddress, so a failed lookup is retried in the library.
void *ContextImpWGL::Resolve(const char *name) {
  PROC function = wglGetProcAddress(name);
  // Some drivers answer small values instead of null for unknown names.
  const intptr_t value = reinterpret_cast<intptr_t>(function);
  if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) function = nullptr;
  if (!function && library_) function = GetProcAddress(library_, name);
  return reinterpret_cast<void *>(function);
}

void *ContextImpWGL::GetFunction(const char *name) {
  void *function = Resolve(name);
  if (!function) ZT_LOG(ZT_LOG_ERROR, "WGL context failed to get function '%s'.", name);
  return function;
}

// A pixel format can be set only once per window, so a throwaway window and context are used first
// to fetch the ARB functions and read the extension string. Only after that is the real window set
// up, this time with wglChoosePixelFormatARB and wglCreateContextAttribsARB when they were found.
bool ContextImpWGL::Create(void *window, void *, int first_version_index) {
  this->first_version_index = first_version_index;
  framebuffer_functions_ = false;
  library_ = GetModuleHandleW(L"OpenGL32.dll");
  if (!library_) {
    ZT_LOG(ZT_LOG_ERROR, "WGL context failed to get the OpenGL library handle.");
    return false;
  }
  if (displays_.empty()) EnumerateDisplays();

  HINSTANCE instance = GetModuleHandleW(nullptr);
  // If this fails, the ARB pointers keep their earlier values, which are null on a first Create,
  // and the real window is set up the simple way.
  HWND temporary =
      CreateWindowExW(0, L"ZentaWindowClass", L"", WS_BORDER, 0, 0, 100, 100, nullptr, nullptr, instance, nullptr);
  if (!temporary) ZT_LOG(ZT_LOG_ERROR, "WGL context failed to create a temporary window.");
  if (temporary) {
    HDC device = nullptr;
    HGLRC context = nullptr;
    if (SetUpContext(temporary, true, device, context)) {
      g_get_extensions = reinterpret_cast<GetExtensionsStringFn>(GetFunction("wglGetExtensionsStringARB"));
      if (g_get_extensions) {
        g_choose_pixel_format = reinterpret_cast<ChoosePixelFormatFn>(GetFunction("wglChoosePixelFormatARB"));
        g_create_context_attribs = reinterpret_cast<CreateContextAttribsFn>(GetFunction("wglCreateContextAttribsARB"));
        g_swap_interval = reinterpret_cast<SwapIntervalFn>(GetFunction("wglSwapIntervalEXT"));
        const char *extensions = g_get_extensions(device);
        no_error_ = HasToken(extensions, "WGL_ARB_create_context_no_error");
        swap_tear_ = HasToken(extensions, "WGL_EXT_swap_control_tear");
      }
      // The temporary context must stop being current before it is deleted and before its window
      // goes.
      wglMakeCurrent(nullptr, nullptr);
      if (!wglDeleteContext(context)) ZT_LOG(ZT_LOG_ERROR, "WGL context failed to destroy the rendering context.");
    }
    if (device) ReleaseDC(temporary, device);
    if (!DestroyWindow(temporary)) ZT_LOG(ZT_LOG_ERROR, "WGL context failed to destroy the temporary window.");
  }

  window_ = static_cast<HWND>(window);
  created = SetUpContext(window_, false, device_, context_);
  return created;
}

// Gets the window's device context, sets an 8-bit RGB, 24-bit depth, double-buffered pixel format
// and makes a new context current. `device` is written even on failure, so the caller must release
// it either way.
bool ContextImpWGL::SetUpContext(HWND window, bool temporary, HDC &device, HGLRC &context) {
  device = window ? GetDC(window) : nullptr;
  if (!device) {
    ZT_LOG(ZT_LOG_ERROR, "WGL context failed to get the device context handle of the window.");
    return false;
  }
  PIXELFORMATDESCRIPTOR descriptor{};
  descriptor.nSize = sizeof descriptor;
  descriptor.nVersion = 1;
  descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  descriptor.iPixelType = PFD_TYPE_RGBA;
  descriptor.cRedBits = descriptor.cGreenBits = descriptor.cBlueBits = 8;
  descriptor.cDepthBits = 24;
  int format = 0;
  // The temporary pass always uses the classic chooser, because the ARB one is not known yet at
  // that point.
  if (temporary || !g_choose_pixel_format) {
    format = ChoosePixelFormat(device, &descriptor);
    if (!format) {
      ZT_LOG(ZT_LOG_ERROR, "WGL context failed to choose a pixel format.");
      return false;
    }
  } else {
    const int attributes[] = {WGL_RED_BITS_ARB,
                              8,
                              WGL_GREEN_BITS_ARB,
                              8,
                              WGL_BLUE_BITS_ARB,
                              8,
                              WGL_DEPTH_BITS_ARB,
                              24,
                              WGL_DOUBLE_BUFFER_ARB,
                              1,
                              WGL_DRAW_TO_WINDOW_ARB,
                              1,
                              WGL_PIXEL_TYPE_ARB,
                              WGL_TYPE_RGBA_ARB,
                              WGL_SUPPORT_OPENGL_ARB,
                              1,
                              0};
    UINT count = 0;
    if (!g_choose_pixel_format(device, attributes, nullptr, 1, &format, &count) || count == 0) {
      ZT_LOG(ZT_LOG_ERROR, "WGL context failed to choose a pixel format.");
      return false;
    }
  }
  // The descriptor is passed along even when the ARB chooser picked the format.
  if (!SetPixelFormat(device, format, &descriptor)) {
    ZT_LOG(ZT_LOG_ERROR, "WGL context failed to set the pixel format.");
    return false;
  }
  if (!temporary) {
    PIXELFORMATDESCRIPTOR chosen{};
    // The counts are bytes; printed as ints, since not every C library knows "%hhi".
    if (DescribePixelFormat(device, format, sizeof chosen, &chosen))
      ZT_LOG(ZT_LOG_INFO,
             "WGL context chose a pixel format with following attributes:\nRed bits: %i\nGreen bits: "
             "%i\nBlue bits: %i\nDepth bits: %i",
             int(chosen.cRedBits), int(chosen.cGreenBits), int(chosen.cBlueBits), int(chosen.cDepthBits));
    else
      ZT_LOG(ZT_LOG_WARNING, "WGL context failed to get the pixel format attributes.");
  }
  context = nullptr;
  if (g_create_context_attribs) {
    // Tries each kVersions entry from first_version_index onward and keeps the first context the
    // driver creates; a negative index starts at 0, and an index at or past kVersionCount skips
    // the loop.
    for (int index = std::max(0, first_version_index); !context && index < kVersionCount; ++index) {
      // Slots 6 and 7 are left for the optional no-error pair, and slot 8 stays 0 as the list end.
      // Without that pair, slot 6 being 0 ends the list after the profile mask.
      int attributes[9] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                           kVersions[index].major,
                           WGL_CONTEXT_MINOR_VERSION_ARB,
                           kVersions[index].minor,
                           WGL_CONTEXT_PROFILE_MASK_ARB,
                           WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                           0,
                           0,
                           0};
      if (!temporary && no_error_) {
        attributes[6] = WGL_CONTEXT_OPENGL_NO_ERROR_ARB;
        attributes[7] = 1;
      }
      context = g_create_context_attribs(device, nullptr, attributes);
    }
  }
  // Reached when the ARB function is missing or refused every version; the classic call makes a
  // context of whatever version the driver chooses.
  if (!context) {
    if (!temporary)
      ZT_LOG(ZT_LOG_WARNING,
             "WGL context failed to create a rendering context with advanced method, attempting with simple "
             "method...");
    context = wglCreateContext(device);
  }
  if (!context) {
    ZT_LOG(ZT_LOG_ERROR, "WGL context failed to create the rendering context.");
    return false;
  }
  // On failure the context is deleted here, but the device context is left for the caller to
  // release.
  if (!wglMakeCurrent(device, context)) {
    ZT_LOG(ZT_LOG_ERROR, "WGL context failed to make the rendering context current.");
    wglDeleteContext(context);
    context = nullptr;
    return false;
  }
  return true;
}

// Finds the primary adapter's DeviceID first, then keeps only outputs with that same DeviceID that
// are attached to the desktop. The primary output is moved to the front. If nothing matches, the
// previous list stays as it was.
void ContextImpWGL::EnumerateDisplays() {
  DISPLAY_DEVICEW device{};
  device.cb = sizeof device;
  std::wstring primary_id;
  for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
    if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) {
      primary_id = device.DeviceID;
      break;
    }
  }
  std::vector<std::wstring> found;
  for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
    if (primary_id != device.DeviceID || !(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;
    if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE)
      found.insert(found.begin(), device.DeviceName);
    else
      found.push_back(device.DeviceName);
  }
  if (!found.empty()) displays_ = std::move(found);
}

// An index outside the list passes a null name, which makes EnumDisplaySettingsW report the
// display the calling thread runs on.
bool ContextImpWGL::DisplaySettings(int display, DEVMODEW &mode) {
  if (displays_.empty()) EnumerateDisplays();
  mode = DEVMODEW{};
  mode.dmSize = sizeof mode;
  const wchar_t *name =
      display >= 0 && size_t(display) < displays_.size() ? displays_[size_t(display)].c_str() : nullptr;
  return EnumDisplaySettingsW(name, ENUM_CURRENT_SETTINGS, &mode) != 0;
}

void ContextImpWGL::GetDisplaySize(int display, int &width, int &height) {
  DEVMODEW mode;
  if (DisplaySettings(display, mode)) {
    width = int(mode.dmPelsWidth);
    height = int(mode.dmPelsHeight);
  } else {
    ContextImplementation::GetDisplaySize(display, width, height);
  }
}

// Keeps only 32-bit modes at the display's current refresh rate, and each width and height once,
// in the order the driver lists them. The same size reported at several scalings therefore yields
// one entry.
std::vector<DisplayMode> ContextImpWGL::GetDisplayModes(int display) {
  std::vector<DisplayMode> modes;
  DEVMODEW current;
  if (!DisplaySettings(display, current)) return modes;
  const wchar_t *name = size_t(display) < displays_.size() ? displays_[size_t(display)].c_str() : nullptr;
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  for (DWORD i = 0; EnumDisplaySettingsW(name, i, &mode); ++i) {
    if (mode.dmBitsPerPel != 32 || mode.dmDisplayFrequency != current.dmDisplayFrequency) continue;
    const DisplayMode entry{int32_t(mode.dmPelsWidth), int32_t(mode.dmPelsHeight)};
    bool known = false;
    for (const DisplayMode &m : modes) known = known || m == entry;
    if (!known) modes.push_back(entry);
  }
  return modes;
}

// Places the window on the chosen display: centered when windowed, covering the whole display at
// its origin when not. It then rebuilds the offscreen whenever the resulting client area differs
// from the requested size. For example, 1280×720 requested fullscreen on a 1920×1080 display gives
// a 1920×1080 client area, so a 1280×720 offscreen is made and Present stretches it. It always
// returns true.
bool ContextImpWGL::SetDisplayMode(int display, int width, int height, bool windowed) {
  DEVMODEW mode;
  int display_x = 0, display_y = 0, display_width = 0, display_height = 0;
  if (DisplaySettings(display, mode)) {
    display_x = mode.dmPosition.x;
    display_y = mode.dmPosition.y;
    display_width = int(mode.dmPelsWidth);
    display_height = int(mode.dmPelsHeight);
  } else {
    display_width = GetSystemMetrics(SM_CXSCREEN);
    display_height = GetSystemMetrics(SM_CYSCREEN);
  }
  DWORD style, extended;
  RECT rect{0, 0, width, height};
  if (windowed) {
    // The windowed style depends on whether the requested size is strictly smaller than the
    // display in both directions; a window as large as the display takes the second style.
    style = width < display_width && height < display_height ? 0x00CB0000 : 0x80000000;
    extended = 0x00040100;
  } else {
    rect = {0, 0, display_width, display_height};
    style = 0x80000008;
    extended = 0x00040000;
  }
  if (window_) {
    // Dropping files stays as the window was created.
    extended |= DWORD(GetWindowLongPtrW(window_, GWL_EXSTYLE)) & WS_EX_ACCEPTFILES;
    // Turns the wanted client rectangle into the outer window size for the chosen styles, so the
    // client area matches the requested size.
    AdjustWindowRectEx(&rect, style, FALSE, extended);
    const int outer_width = rect.right - rect.left, outer_height = rect.bottom - rect.top;
    SetWindowLongPtrW(window_, GWL_STYLE, LONG_PTR(style));
    SetWindowLongPtrW(window_, GWL_EXSTYLE, LONG_PTR(extended));
    int x = display_x, y = display_y;
    if (windowed) {
      // Integer centering: on a display at 0,0 of 1920×1080 with an outer size of 1296×759, x =
      // 960 − 648 = 312 and y = 540 − 379 = 161.
      x = display_x + display_width / 2 - outer_width / 2;
      y = display_y + display_height / 2 - outer_height / 2;
    }
    SetWindowPos(window_, nullptr, x, y, outer_width, outer_height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  }
  // Under Wine a window whose size changes but whose style stays keeps its
  // old-sized back buffer until the next SwapBuffers (pumping messages does
  // not help): the first frame after such a change is clipped to, or placed
  // in, the old size, and every later frame has the new one. One frame, in
  // the frame after the change, so it is left as it is.
  DeleteOffscreen();
  // Read after SetWindowPos, so the comparison uses the size the window actually got.
  ReadClientSize();
  if (client_width_ != width || client_height_ != height) CreateOffscreen(width, height);
  return true;
}

void ContextImpWGL::ReadClientSize() {
  RECT client{};
  if (window_ && GetClientRect(window_, &client)) {
    client_width_ = client.right - client.left;
    client_height_ = client.bottom - client.top;
  }
}

// Reads the new client size and rebuilds the offscreen at the parameters' size only when the two
// differ.
void ContextImpWGL::OnWindowResized(const DisplayParameters &parameters) {
  ReadClientSize();
  if (client_width_ != parameters.width || client_height_ != parameters.height) {
    DeleteOffscreen();
    CreateOffscreen(parameters.width, parameters.height);
  }
}

// The pointers come from wglGetProcAddress and belong to the current context, so the cached flag
// is cleared in Create and Destroy. When any of the ten functions is missing, the flag stays false
// and the next call searches again. Each name is tried plain and then with an "EXT" suffix, as in
// glGenFramebuffersEXT.
bool ContextImpWGL::LoadFramebufferFunctions() {
  if (framebuffer_functions_) return true;
  // Older drivers name these with "EXT"; look quietly before giving up.
  auto find = [&](const char *name) {
    void *function = Resolve(name);
    if (!function) function = Resolve((std::string(name) + "EXT").c_str());
    if (!function) ZT_LOG(ZT_LOG_ERROR, "WGL context failed to get function '%s'.", name);
    return function;
  };
#define ZT_FIND(name) gl_.name = reinterpret_cast<decltype(gl_.name)>(find(#name))
  ZT_FIND(glGenTextures);
  ZT_FIND(glBindTexture);
  ZT_FIND(glTexImage2D);
  ZT_FIND(glDeleteTextures);
  ZT_FIND(glGenFramebuffers);
  ZT_FIND(glBindFramebuffer);
  ZT_FIND(glFramebufferTexture2D);
  ZT_FIND(glCheckFramebufferStatus);
  ZT_FIND(glDeleteFramebuffers);
  ZT_FIND(glBlitFramebuffer);
#undef ZT_FIND
  framebuffer_functions_ = gl_.glGenTextures && gl_.glBindTexture && gl_.glTexImage2D && gl_.glDeleteTextures &&
                           gl_.glGenFramebuffers && gl_.glBindFramebuffer && gl_.glFramebufferTexture2D &&
                           gl_.glCheckFramebufferStatus && gl_.glDeleteFramebuffers && gl_.glBlitFramebuffer;
  return framebuffer_functions_;
}

// Without a context or the functions, the names are only zeroed and no GL call is made; deleting a
// zero texture name is ignored by OpenGL.
void ContextImpWGL::DeleteOffscreen() {
  if (!framebuffer_ && !color_texture_ && !depth_texture_) return;
  if (context_ && LoadFramebufferFunctions()) {
    if (framebuffer_) gl_.glDeleteFramebuffers(1, &framebuffer_);
    const GLuint textures[2] = {color_texture_, depth_texture_};
    gl_.glDeleteTextures(2, textures);
  }
  framebuffer_ = color_texture_ = depth_texture_ = 0;
}

// Needs a current context and a positive size, and does nothing otherwise. The color and depth
// textures get storage with no data, and both are attached to a new framebuffer. An incomplete
// framebuffer only produces a warning; it is kept and returned by GetDefaultFramebuffer all the
// same.
void ContextImpWGL::CreateOffscreen(int width, int height) {
  if (!context_ || width <= 0 || height <= 0 || !LoadFramebufferFunctions()) return;
  render_width_ = width;
  render_height_ = height;
  gl_.glGenTextures(1, &color_texture_);
  gl_.glBindTexture(GL_TEXTURE_2D, color_texture_);
  gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  gl_.glGenTextures(1, &depth_texture_);
  gl_.glBindTexture(GL_TEXTURE_2D, depth_texture_);
  gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24_, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                   nullptr);
  gl_.glBindTexture(GL_TEXTURE_2D, 0);
  gl_.glGenFramebuffers(1, &framebuffer_);
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_texture_, 0);
  gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_texture_, 0);
  const GLenum status = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    ZT_LOG(ZT_LOG_WARNING, "WGL context: fullscreen framebuffer status is not complete (%u).", unsigned(status));
  // Leaves framebuffer 0 bound. The offscreen is bound for drawing again only at the end of
  // Present.
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void ContextImpWGL::SetSwapInterval(int interval) {
  if (!g_swap_interval) return;
  // With the tear extension, the sign is flipped, which asks for adaptive vsync: an interval of 1
  // is passed as -1, so late frames are shown at once.
  if (!g_swap_interval(swap_tear_ ? -interval : interval))
    ZT_LOG(ZT_LOG_WARNING, "WGL context failed to set the swap interval.");
}

// `created` is cleared first, even when there is no context or the deletion fails.
void ContextImpWGL::Destroy() {
  created = false;
  if (!context_) return;
  wglMakeCurrent(nullptr, nullptr);
  if (!wglDeleteContext(context_)) {
    ZT_LOG(ZT_LOG_ERROR, "WGL context failed to destroy the rendering context.");
    return;
  }
  // The offscreen objects went with the context.
  framebuffer_ = color_texture_ = depth_texture_ = 0;
  framebuffer_functions_ = false;
  if (device_ && window_) ReleaseDC(window_, device_);
  device_ = nullptr;
  context_ = nullptr;
}

// With an offscreen, it is stretched with linear filtering from its render size to the current
// client size, then bound again for both read and draw so the next frame lands in it. Returns
// false when there is no device context or SwapBuffers fails.
bool ContextImpWGL::Present() {
  if (framebuffer_ && framebuffer_functions_) {
    ReadClientSize();
    gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl_.glBlitFramebuffer(0, 0, render_width_, render_height_, 0, 0, client_width_, client_height_, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  }
  return device_ && SwapBuffers(device_);
}

}  // namespace

// Gives every caller a new, uncreated context; Create must be called on it before any other use.
std::unique_ptr<ContextImplementation> CreatePlatformContext() { return std::make_unique<ContextImpWGL>(); }

}  // namespace ZTRenderer

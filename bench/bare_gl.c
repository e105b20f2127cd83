/* The baseline of the OpenGL start-up benchmark: the least a Windows program
 * does to present a cleared frame the way the engine's context does it (a
 * temporary window and context to find the WGL extensions, then a core
 * context on the real window). Prints "presented" after the second frame.
 *   bare_gl WIDTH HEIGHT */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <GL/gl.h>

typedef HGLRC(WINAPI *CreateContextAttribs)(HDC, HGLRC, const int *);

static HGLRC MakeContext(HWND window, HDC *device, CreateContextAttribs create) {
  PIXELFORMATDESCRIPTOR descriptor = {0};
  descriptor.nSize = sizeof descriptor;
  descriptor.nVersion = 1;
  descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  descriptor.iPixelType = PFD_TYPE_RGBA;
  descriptor.cRedBits = descriptor.cGreenBits = descriptor.cBlueBits = 8;
  descriptor.cDepthBits = 24;
  *device = GetDC(window);
  SetPixelFormat(*device, ChoosePixelFormat(*device, &descriptor), &descriptor);
  const int attributes[] = {0x2091, 4, 0x2092, 4, 0x9126, 1, 0};
  HGLRC context = create ? create(*device, NULL, attributes) : NULL;
  if (!context) context = wglCreateContext(*device);
  wglMakeCurrent(*device, context);
  return context;
}

int main(int argc, char **argv) {
  const int width = argc > 2 ? atoi(argv[1]) : 640, height = argc > 2 ? atoi(argv[2]) : 480;
  WNDCLASSW window_class = {0};
  window_class.style = CS_OWNDC;
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(NULL);
  window_class.lpszClassName = L"BareGL";
  RegisterClassW(&window_class);

  HWND temporary = CreateWindowExW(0, L"BareGL", L"", WS_BORDER, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
  HDC device;
  HGLRC context = MakeContext(temporary, &device, NULL);
  CreateContextAttribs create = (CreateContextAttribs)(void *)wglGetProcAddress("wglCreateContextAttribsARB");
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(context);
  DestroyWindow(temporary);

  RECT rect = {0, 0, width, height};
  AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowExW(WS_EX_APPWINDOW, L"BareGL", L"Bare GL", WS_OVERLAPPEDWINDOW, 0, 0,
                                rect.right - rect.left, rect.bottom - rect.top, NULL, NULL, NULL, NULL);
  ShowWindow(window, SW_SHOW);
  context = MakeContext(window, &device, create);
  for (int frame = 0; frame < 2; ++frame) {
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SwapBuffers(device);
  }
  printf("presented\n");
  fflush(stdout);
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(context);
  DestroyWindow(window);
  return 0;
}

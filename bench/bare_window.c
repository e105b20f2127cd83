/* The baseline of the window start-up benchmark: the least a Windows
 * program does to show a window of a given client size, centred like the
 * engine's. Prints "shown" once the window is up, then exits.
 *   bare_window WIDTH HEIGHT */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  const int width = argc > 2 ? atoi(argv[1]) : 1280, height = argc > 2 ? atoi(argv[2]) : 720;
  WNDCLASSW window_class = {0};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(NULL);
  window_class.lpszClassName = L"BareWindow";
  RegisterClassW(&window_class);
  const int desktop_width = GetSystemMetrics(SM_CXSCREEN), desktop_height = GetSystemMetrics(SM_CYSCREEN);
  const DWORD style = width < desktop_width && height < desktop_height ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  RECT rect = {0, 0, width, height};
  AdjustWindowRect(&rect, style, FALSE);
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  HWND window = CreateWindowExW(WS_EX_APPWINDOW, L"BareWindow", L"Bare", style, (desktop_width - w) / 2,
                                (desktop_height - h) / 2, w, h, NULL, NULL, window_class.hInstance, NULL);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  printf("shown\n");
  fflush(stdout);
  DestroyWindow(window);
  return 0;
}

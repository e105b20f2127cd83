// The clipboard's plain text on Win32, as UTF-16 so every language survives.
#include <windows.h>

#include <cstring>

#include "platform/cursors.h"
#include "platform/window.h"
#include "threading/unicode_win32.h"

namespace ZTClipboard {
namespace {

// Another process may hold the clipboard for a moment.
bool OpenWithRetries() {
  HWND owner = static_cast<HWND>(ZTWindow::NativeWindow());
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace

std::string GetClipboardText() {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenWithRetries()) return "";
  std::string text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    // The block's own size bounds the read: its text need not end in a zero.
    const size_t units = GlobalSize(data) / sizeof(wchar_t);
    if (const auto *wide = static_cast<const wchar_t *>(GlobalLock(data))) {
      size_t length = 0;
      while (length < units && wide[length]) ++length;
      text = ZTUnicode::Narrow(std::wstring_view(wide, length));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

bool SetClipboardText(const char *text) {
  const std::wstring wide = ZTUnicode::Widen(text ? text : "");
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  if (!block) return false;
  void *target = GlobalLock(block);
  if (!target) {
    GlobalFree(block);
    return false;
  }
  memcpy(target, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(block);
  if (!OpenWithRetries()) {
    GlobalFree(block);
    return false;
  }
  EmptyClipboard();
  const bool stored = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  CloseClipboard();
  if (!stored) GlobalFree(block);  // the clipboard owns it only once stored
  return stored;
}

}  // namespace ZTClipboard

/*
 * Shows the engine's modal message box on Windows through MessageBoxW. The request's button set
 * and level become MB_ flags, and the button clicked comes back as an Answer. Caption and text are
 * widened from UTF-8 first. ExitProcessNow ends the process through ExitProcess.
 */
#include <windows.h>

#include <string>

#include "diagnostics/platform.h"
#include "threading/unicode_win32.h"

namespace ZTPopup {
namespace {

// Shown as far as it goes: a popup text cut at its first NUL, with bad
// UTF-8 shown as U+FFFD.
std::wstring Wide(const std::string &text) { return ZTUnicode::Widen(text.c_str()); }

}  // namespace

Answer SystemMessageBox(const MessageBoxRequest &request) {
  UINT type = MB_OK;
  // Button values 2 to 4 pick the sets below; any other value, 1 included, keeps MB_OK.
  switch (request.buttons) {
    case 2: type = MB_OKCANCEL; break;
    case 3: type = MB_YESNOCANCEL; break;
    case 4: type = MB_CANCELTRYCONTINUE; break;
  }
  if (request.level == 1)
    type |= MB_ICONWARNING;
  else if (request.level == 2 || request.level == 3)
    type |= MB_ICONERROR;
  else
    type |= MB_ICONINFORMATION;
  HWND owner = request.desktop_owner ? GetDesktopWindow() : static_cast<HWND>(request.owner_window);
  // A desktop-owned box is raised to the foreground and kept topmost, since no engine window holds
  // it.
  if (request.desktop_owner) type |= MB_SETFOREGROUND | MB_TOPMOST;
  switch (MessageBoxW(owner, Wide(request.text).c_str(), Wide(request.caption).c_str(), type)) {
    case IDOK: return Answer::Ok;
    case IDCANCEL: return Answer::Cancel;
    case IDYES: return Answer::Yes;
    case IDNO: return Answer::No;
    case IDTRYAGAIN: return Answer::TryAgain;
    case IDCONTINUE: return Answer::Continue;
    default: return Answer::Other;
  }
}

void ExitProcessNow(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace ZTPopup

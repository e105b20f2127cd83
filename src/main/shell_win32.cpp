/*
 * Implements the shell calls on Win32: "open" through ShellExecuteW after widening the UTF-8
 * target, plus the user's nation code, the account name and the firmware product name from the
 * registry; each answers "" on failure. ValueDialog builds a dialog template in memory with
 * TemplateWriter and runs it modally with DialogBoxIndirectParamW, passing a DialogState as the
 * launch parameter. ValueDialogProc stores that pointer in the dialog's user slot on WM_INITDIALOG
 * and reads it back on every later message. Line breaks become CR LF on the way into the edit
 * control and lose the CR on the way out.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "main/shell.h"
#include "threading/unicode_win32.h"

namespace ZTShell {

Recorder &Recorded() {
  static Recorder recorder;
  return recorder;
}

long OpenWithSystem(const std::string &target) {
  bool valid = true;
  const std::wstring wide = ZTUnicode::Widen(target, &valid);
  // Invalid UTF-8 or an empty target answers 0, which reads as failure because success codes are
  // above 32.
  if (!valid || wide.empty()) return 0;
  // ShellExecuteW returns its result code in an HINSTANCE; INT_PTR turns it into a number.
  return long(INT_PTR(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL)));
}

std::string RegionCode() {
  const GEOID nation = GetUserGeoID(GEOCLASS_NATION);
  if (nation == GEOID_NOT_AVAILABLE) return "";
  wchar_t code[16] = {};
  // GetGeoInfoW answers 0 on failure, and the region then counts as unknown.
  if (!GetGeoInfoW(nation, GEO_ISO2, code, 16, 0)) return "";
  return ZTUnicode::Narrow(code);
}

std::string UserName() {
  wchar_t name[512] = {};
  DWORD length = 512;
  if (!GetUserNameW(name, &length)) return "";
  return ZTUnicode::Narrow(name);
}

std::string DeviceModel() {
  wchar_t value[256] = {};
  // One character is left out of the byte count, so the zero-filled buffer keeps a terminating
  // zero.
  DWORD bytes = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS", L"SystemProductName", RRF_RT_REG_SZ,
                   nullptr, value, &bytes) != ERROR_SUCCESS)
    return "";
  return ZTUnicode::Narrow(value);
}

namespace {

constexpr WORD kValueControl = 100;

// Lives on ValueDialog's stack for the whole modal loop; choices points at the caller's vector,
// answer is filled on OK, and font exists only for EditCode until WM_DESTROY frees it.
struct DialogState {
  DialogKind kind;
  std::wstring text;
  const std::vector<std::string> *choices;
  std::string answer;
  HFONT font = nullptr;
};

// Edit controls show line breaks only as CR LF.
std::wstring WithCrLf(const std::wstring &text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone \n gets a \r before it, and an existing \r\n is kept: "a\nb\r\nc" becomes
    // "a\r\nb\r\nc".
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

std::wstring WithoutCr(const std::wstring &text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')) out += text[i];
  return out;
}

INT_PTR CALLBACK ValueDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Until WM_INITDIALOG stores the pointer, the user slot reads 0, so state is null for any
  // earlier message.
  auto *state = reinterpret_cast<DialogState *>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<DialogState *>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, LONG_PTR(state));
      HWND control = GetDlgItem(dialog, kValueControl);
      if (state->kind == DialogKind::SelectValue) {
        for (const std::string &choice : *state->choices)
          SendMessageW(control, LB_ADDSTRING, 0, LPARAM(ZTUnicode::Widen(choice).c_str()));
        // The first choice starts selected, so OK without a click picks it.
        SendMessageW(control, LB_SETCURSEL, 0, 0);
      } else {
        // No length limit beyond the control's own maximum.
        SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
        if (state->kind == DialogKind::EditCode) {
          state->font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
          if (state->font) SendMessageW(control, WM_SETFONT, WPARAM(state->font), TRUE);
        }
        SetWindowTextW(control, state->text.c_str());
      }
      SetForegroundWindow(dialog);
      SetFocus(control);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      const WORD id = LOWORD(wparam);
      // A double-click on a list entry counts the same as OK.
      const bool chosen = id == kValueControl && HIWORD(wparam) == LBN_DBLCLK;
      if (id == IDOK || chosen) {
        HWND control = GetDlgItem(dialog, kValueControl);
        if (state->kind == DialogKind::SelectValue) {
          const LRESULT index = SendMessageW(control, LB_GETCURSEL, 0, 0);
          // With no valid selection the dialog stays open.
          if (index == LB_ERR || size_t(index) >= state->choices->size()) return TRUE;
          state->answer = (*state->choices)[size_t(index)];
        } else {
          // The extra character holds the terminating zero; the string is then cut to the length
          // GetWindowTextW reports.
          std::wstring text(size_t(GetWindowTextLengthW(control)) + 1, L'\0');
          text.resize(size_t(GetWindowTextW(control, text.data(), int(text.size()))));
          state->answer = ZTUnicode::Narrow(WithoutCr(text));
        }
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY:
      // The font is freed when the dialog goes, whether it ended with OK or with Cancel.
      if (state && state->font) DeleteObject(state->font);
      return FALSE;
    default: return FALSE;
  }
}

// The in-memory template: a caption, a font, the value control and the two
// buttons, each item DWORD-aligned.
class TemplateWriter {
 public:
  // The template is built from 16-bit words, so every size here counts words, not bytes.
  void Word(WORD w) { bytes_.push_back(w); }
  void Text(const wchar_t *text) {
    // The loop writes the terminating zero as well.
    do Word(*text);
    while (*text++);
  }
  void Align() {
    // An odd word count ends off a four-byte boundary; one zero word pads it.
    if (bytes_.size() % 2) Word(0);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const wchar_t *title) {
    Align();
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x, item.y = y, item.cx = cx, item.cy = cy, item.id = id;
    Raw(&item, sizeof item);
    // 0xFFFF followed by an atom names a predefined control class by number instead of by string.
    Word(0xFFFF);
    Word(atom);
    Text(title);
    Word(0);  // no creation data
  }
  void Raw(const void *data, size_t size) {
    const WORD *words = static_cast<const WORD *>(data);
    // Copies size / 2 words, so the structure's byte size has to be even.
    bytes_.insert(bytes_.end(), words, words + size / 2);
  }
  LPCDLGTEMPLATEW Get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()); }

 private:
  std::vector<WORD> bytes_;
};

}  // namespace

bool ValueDialog(DialogKind kind, const std::string &text, const std::vector<std::string> &choices,
                 std::string &answer) {
  const bool single = kind == DialogKind::EditValue;
  const short width = 300, height = single ? 52 : 160;
  // Margins of 7 above, below and between, plus the 14-unit buttons, take 35 units: the
  // single-line body is 52 - 35 = 17 units, the others 160 - 35 = 125.
  const short body = height - 7 - 14 - 7 - 7;
  TemplateWriter t;
  DLGTEMPLATE header{};
  header.style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  // Must match the three Item calls below.
  header.cdit = 3;
  header.cx = width, header.cy = height;
  t.Raw(&header, sizeof header);
  t.Word(0);  // no menu
  t.Word(0);  // the standard dialog class
  t.Text(L"Edit value");
  // The font's point size, read because DS_SETFONT is set.
  t.Word(8);
  t.Text(L"MS Shell Dlg");
  DWORD style = WS_BORDER | WS_TABSTOP;
  WORD atom = 0x0081;  // edit
  if (kind == DialogKind::SelectValue) {
    style |= LBS_NOTIFY | WS_VSCROLL;
    atom = 0x0083;  // list box
  } else if (single) {
    style |= ES_AUTOHSCROLL;
  } else {
    style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL;
  }
  t.Item(style, 7, 7, width - 14, body, kValueControl, atom, L"");
  // The buttons sit 21 units above the bottom (14 tall plus a 7-unit margin); OK ends 4 units left
  // of Cancel, at 189 to 239 against Cancel's 243 to 293.
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, width - 7 - 50 - 4 - 50, height - 21, 50, 14, IDOK, 0x0080, L"OK");
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, width - 7 - 50, height - 21, 50, 14, IDCANCEL, 0x0080, L"Cancel");

  // The state stays on this stack frame until DialogBoxIndirectParamW returns, which happens only
  // after the dialog ends.
  DialogState state{kind, WithCrLf(ZTUnicode::Widen(text)), &choices, {}, nullptr};
  const INT_PTR result =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), GetActiveWindow(), ValueDialogProc, LPARAM(&state));
  // Cancel, Escape or a dialog that could not be created leave answer untouched.
  if (result != IDOK) return false;
  answer = state.answer;
  return true;
}

}  // namespace ZTShell

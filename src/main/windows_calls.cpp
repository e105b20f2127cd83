/*
 * Answers the platform calls a program makes by name on Windows. WindowsCalls compares the name
 * against each known call in turn and hands it to a helper, which returns a string or null for no
 * answer. Answers with content go through KeepAnswer under the call's name, while fixed answers
 * such as "YES" are literals. URLs open only when they start with a scheme, paths convert between
 * virtual and native forms, value dialogs run modally after input is cleared, and removed calls
 * show a popup.
 */
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "filesystem/file_system.h"
#include "filesystem/platform.h"
#include "filesystem/virtual_path.h"
#include "main/engine.h"
#include "main/platform_call_handlers.h"
#include "main/platform_calls.h"
#include "main/platform_texts.h"
#include "main/services.h"
#include "main/shell.h"
#include "platform/cursors.h"
#include "platform/input_state.h"
#include "platform/system_info.h"

namespace ZTCore {
namespace {

// A URL names its scheme ("https:", "mailto:"). Anything else would reach
// the shell as a file path, and "open" on a program's path runs it.
bool HasUrlScheme(const std::string &url) {
  size_t i = 0;
  while (i < url.size() && (isalnum((unsigned char)url[i]) || strchr("+-.", url[i]))) ++i;
  // One letter before ":" is a drive.
  return i >= 2 && i < url.size() && url[i] == ':' && isalpha((unsigned char)url[0]);
}

const char *OpenUrl(const char *name, const std::string &url) {
  if (!HasUrlScheme(url)) {
    ZT_LOG(ZT_LOG_WARNING, "%s: '%s' is not a URL.", name, url.c_str());
    return nullptr;
  }
  const long result = ZTShell::OpenWithSystem(url);
  // The raw result is logged in hex; only a value above 32 counts as success.
  ZT_LOG(ZT_LOG_SYSTEM, "ShellExecute open '%s' returned %x", url.c_str(), unsigned(result));
  return result > 32 ? "YES" : nullptr;
}

// A virtual path as a native one with backslashes; null for a path that is
// invalid or has no file on the disk.
const char *NativePathCall(const char *name, const char *path) {
  using namespace ZTFileSystem;
  // A null or invalid path answers null before any conversion.
  if (!path || !IsPathValid(path, false, false)) return nullptr;
  SchemeIndex index = SchemeIndexOf(path);
  std::string native;
  // A relative path is resolved to a native path and its scheme; any other scheme has to be native
  // and have a base directory set.
  if (index == SCHEME_RELATIVE) {
    if (!ResolveRelativePath(path, native, index)) return nullptr;
  } else {
    if (!IsNativeScheme(index) || BaseDirectory(index).empty()) return nullptr;
    native = ConvertPathToNativePath(path, index);
  }
  // Separators become backslashes, so "C:/a/b" reads "C:\a\b".
  for (char &c : native)
    if (c == '/') c = '\\';
  return KeepAnswer(name, native);
}

const char *StaticPathCall(const char *name, const char *native) {
  if (!native || !*native) return nullptr;
  const std::string path = ZTFileSystem::NativeToVirtualPath(native);
  // An empty conversion answers null.
  return path.empty() ? nullptr : KeepAnswer(name, path);
}

const char *SetUgcBasePath(const char *argument) {
  const std::string path = ZTFileSystem::NormalizeNativePath(argument ? argument : "");
  // The path has to be non-empty after normalizing and name an existing directory; otherwise the
  // UGC base is left as it was and a warning popup is shown.
  if (path.empty() || !ZTFileSystem::Native::IsDirectory(path)) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "SetUGCBasePath: the new path is invalid.");
    return nullptr;
  }
  ZTFileSystem::SetBaseDirectory(ZTFileSystem::SCHEME_UGC, path);
  return "YES";
}

const char *ValueDialogCall(const char *name, const char *argument) {
  using ZTShell::DialogKind;
  // Any name other than the three edit calls selects a list; WindowsCalls routes only the four
  // dialog names here.
  const DialogKind kind = NameIs(name, "EditValue")            ? DialogKind::EditValue
                          : NameIs(name, "EditValueMultiline") ? DialogKind::EditValueMultiline
                          : NameIs(name, "EditCode")           ? DialogKind::EditCode
                                                               : DialogKind::SelectValue;
  const std::string text = argument ? argument : "";
  std::vector<std::string> choices;
  if (kind == DialogKind::SelectValue) {
    // The argument's lines become the choices; with none, no dialog is shown.
    choices = SplitLines(text);
    if (choices.empty()) return nullptr;
  }
  // Cleared before the modal dialog, so no key stays held while it runs.
  ClearInputStates();
  std::string answer;
  if (!ZTShell::ValueDialog(kind, text, choices, answer)) return nullptr;
  return KeepAnswer(name, answer);
}

const char *RemovedCall(const char *name) {
  // The two file dialogs point to the file system call to use instead; every other removed call
  // gets the plain message.
  if (NameIs(name, "OpenFileDialog") || NameIs(name, "SaveFileDialog"))
    ZTPopup::ShowErrorPopup(
        ZT_LOG_WARNING,
        "Extension '%s' has been removed. Use zt_file_system_api_t::ShowNativeFileSelectDialog() instead.", name);
  else
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Extension '%s' has been removed.", name);
  return nullptr;
}

}  // namespace

void ClearInputStates() {
  // Code 0 is skipped; every other code gets key state and analog value 0. InitializeInput also
  // sets this to run before the native file dialog.
  for (int code = 1; code < ZTInput::kCodeCount; ++code) {
    ZTInput::SetKeyState(code, 0);
    ZTInput::SetAnalogValue(code, 0);
  }
}

const char *WindowsCalls(const char *name, const char *argument) {
  // The language is read from the command line kept in the engine state.
  if (NameIs(name, "GetLanguage")) return LanguageFromCommandLine(State().command_line.c_str());
  if (NameIs(name, "GetEnterButton")) return "GAMEPAD_0_BUTTON_A";
  if (NameIs(name, "Clipboard_SetText")) return ZTClipboard::SetClipboardText(argument) ? "YES" : nullptr;
  if (NameIs(name, "Clipboard_GetText")) return KeepAnswer(name, ZTClipboard::GetClipboardText());
  if (NameIs(name, "SystemInfo")) return KeepAnswer(name, ZTSystemInfo::SystemInfoText());
  // These calls log a notice once per run and answer null.
  if (NameIs(name, "ReadWindowMouseMessages") || NameIs(name, "ReadMouseDelta") || NameIs(name, "ClipCursor")) {
    ZTServices::NotYet("Window mouse calls");
    return nullptr;
  }
  // A null argument becomes "", which fails the scheme check and is refused with a warning.
  if (NameIs(name, "OpenURL") || NameIs(name, "IPHONE_OpenURL")) return OpenUrl(name, argument ? argument : "");
  // The mail URL built from the argument goes through the same scheme check as OpenURL.
  if (NameIs(name, "ComposeMail")) return OpenUrl(name, MailtoUrl(argument ? argument : ""));
  if (NameIs(name, "GetNativeOSPath") || NameIs(name, "ConvertStaticPathToNativeOSPath"))
    return NativePathCall(name, argument);
  if (NameIs(name, "ConvertNativeOSPathToStaticPath")) return StaticPathCall(name, argument);
  if (NameIs(name, "SetUGCBasePath")) return SetUgcBasePath(argument);
  // An empty region answers null rather than an empty string.
  if (NameIs(name, "GetRegion")) {
    const std::string region = ZTShell::RegionCode();
    return region.empty() ? nullptr : KeepAnswer(name, region);
  }
  // An empty user name answers null as well.
  if (NameIs(name, "GetUserName")) {
    const std::string user = ZTShell::UserName();
    return user.empty() ? nullptr : KeepAnswer(name, user);
  }
  if (NameIs(name, "EditValue") || NameIs(name, "EditValueMultiline") || NameIs(name, "EditCode") ||
      NameIs(name, "SelectValue"))
    return ValueDialogCall(name, argument);
  if (NameIs(name, "OpenFileDialog") || NameIs(name, "SaveFileDialog") || NameIs(name, "Accounts") ||
      NameIs(name, "PairGamepad"))
    return RemovedCall(name);
  // Names not listed here answer null.
  return nullptr;
}

}  // namespace ZTCore

// What each build's port of the platform calls implements: the shell's
// "open" action, the user's region and account name, the device model and
// the modal value dialogs. shell_win32.cpp (the product) uses ShellExecuteW,
// the geographic and account API, the registry and dialogs built from
// in-memory templates; shell_posix.cpp (host tests and fuzzing) records the
// requests and answers what a test scripted, so nothing starts or blocks.
// Threads: main only (the shell and the dialogs belong to the window's thread).
#pragma once
#include <string>
#include <vector>

namespace ZTShell {

// ShellExecuteW with the verb "open" and `target` as the file: never a
// command line. Answers the instance code the shell returned (above 32 on
// success), 0 for a target that is not valid UTF-8.
long OpenWithSystem(const std::string &target);

std::string RegionCode();   // ISO 3166 two letters; "" when unknown
std::string UserName();     // UTF-8; "" when unknown
std::string DeviceModel();  // the firmware's product name; "" when none

enum class DialogKind { EditValue, EditValueMultiline, EditCode, SelectValue };
// A modal dialog titled "Edit value". Edit kinds start with `text`; the
// choice kind lists `choices`. False on Cancel or Escape; otherwise `answer`
// is the edited text or the chosen line.
bool ValueDialog(DialogKind kind, const std::string &text, const std::vector<std::string> &choices,
                 std::string &answer);

// Host builds: what was asked, and what the dialogs answer.
struct Recorder {
  std::vector<std::string> opened;
  std::vector<std::string> dialogs;  // the text or the joined choices
  bool dialog_accepts = true;
  std::string dialog_answer;  // empty: the text or the first choice
};
Recorder &Recorded();

}  // namespace ZTShell

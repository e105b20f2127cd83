/*
 * Host version of the shell calls: every request is recorded in one shared Recorder, region, user
 * and model answer "", and dialogs answer what a test set in it.
 */
#include "main/shell.h"

namespace ZTShell {

Recorder &Recorded() {
  static Recorder recorder;
  return recorder;
}

// Host builds open nothing: the request is recorded and reads as the shell's
// success code.
long OpenWithSystem(const std::string &target) {
  Recorded().opened.push_back(target);
  return 42;
}

std::string RegionCode() { return ""; }
std::string UserName() { return ""; }
std::string DeviceModel() { return ""; }

bool ValueDialog(DialogKind kind, const std::string &text, const std::vector<std::string> &choices,
                 std::string &answer) {
  Recorder &r = Recorded();
  std::string shown = text;
  if (kind == DialogKind::SelectValue) {
    shown.clear();
    // Each choice is followed by '|', so {"a","b"} records "a|b|".
    for (const std::string &choice : choices) shown += choice + "|";
  }
  r.dialogs.push_back(shown);
  if (!r.dialog_accepts) return false;
  // With no scripted answer, SelectValue answers the first choice ("" when there are none) and the
  // edit kinds answer their starting text.
  answer = !r.dialog_answer.empty()          ? r.dialog_answer
           : kind == DialogKind::SelectValue ? (choices.empty() ? "" : choices[0])
                                             : text;
  return true;
}

}  // namespace ZTShell

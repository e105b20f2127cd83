// Console overlay state kept beside the log and reset when the log opens.
// Threads: main only.
#pragma once
#include <string>

namespace ZTDiagnostics {

struct ConsoleState {
  std::string toggle_key;  // developer mode only
  bool overlay = false;    // feature CONSOLE_OVERLAY, developer mode only
  char input[512] = {};
  int input_length = 0;
  char previous_input[512] = {};
  bool open = false;
};

ConsoleState &Console();

}  // namespace ZTDiagnostics

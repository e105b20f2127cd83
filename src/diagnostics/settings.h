// What logging and popups need to know of the configuration. Start-up fills
// it from its defaults, prog.xml, developer.xml and the command line; the
// diagnostics code only reads it.
// Threads: written on the main thread during start-up only; read from any.
#pragma once
#include <string>

namespace ZTDiagnostics {

struct Settings {
  bool console = true;  // off: the log is never opened
  bool file_logging = true;
  bool developer_mode = false;
  int verbose_level = 2;                        // minimum level recorded ("ERROR")
  std::string console_toggle_key = "\xC2\xA7";  // the section sign
  std::string program_id;                       // names the log file
  bool other_instance_running = false;          // its log file is in use: ours takes the next free name
  std::string title;                            // popup captions
  bool windowed = true;
  void *window = nullptr;  // the engine window, owner of modal popups
  bool (*feature_enabled)(const char *name) = nullptr;
};

// A plain global, not a function-local static: Log reads the verbose level on
// every call, and a rejected message must cost no more than a call.
extern Settings g_settings;
inline Settings &GetSettings() { return g_settings; }
bool FeatureEnabled(const char *name);

}  // namespace ZTDiagnostics

// Engine configuration: defaults, the three feature lists and the command
// line. prog.xml and developer.xml fill the rest.
#pragma once
#include <string>
#include <vector>

#include "zenta.h"

namespace ZTCore {

struct EngineConfig {
  // The three feature lists.
  std::string app_features;      // APPLICATION and DEVELOPER features, DEVELOPER_MODE
  std::string variant_features;  // the selected variant's
  std::string command_features;  // --features

  std::string launch_uri;        // --launch-uri
  int frame_count_limit = 0;     // --frames N: signal shutdown after N frames (headless runs)
  zt_program_t record{};         // the engine's own program record, from prog.xml
  std::string developer_folder;  // user data folder names derived from the record
  std::string program_folder;

  std::string variant_id;  // the selected variant
  std::string force_variant;
  bool force_resolution = false;
  int forced_width = 0, forced_height = 0;
  int fps_limit = 0;             // 0: no limit configured
  int simulated_latency_ms = 0;  // simulated online answers wait this long (0: the next frame)
  std::string locale;
  std::string control_interfaces;
  std::string resolutions;
  std::string pak_folder;
  std::vector<std::string> input_implementations;
  std::string packages, addon_packages, gfx_packages, developer_packages, manifest;
  int base_package_height = 0;
  bool allow_all_resolutions = false;  // "Hacks" "AllowAllResolutions": any windowed size on re-initialisation
  float overlay_zoom = 1.0f;           // the developer overlay's scale, finite and above 0
  std::string music_package, sfx_package;
};

EngineConfig &Config();
void ResetConfig();  // the defaults of pre-initialisation

// Whole-token test: the name stands between the ends of the text, spaces,
// commas or semicolons ("A,B" holds "B" but not "AB").
bool ListHasToken(const std::string &list, const char *name);
bool IsFeatureEnabled(const char *name);

// Reads "--features LIST", "--launch-uri URI" and "--frames N"; unknown words
// are left to the platform calls that ask for them.
void ParseCommandLine(const std::string &command_line);

}  // namespace ZTCore

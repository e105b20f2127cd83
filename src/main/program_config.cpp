#include "main/program_config.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/data_manager.h"
#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "diagnostics/settings.h"
#include "filesystem/file_system.h"
#include "main/config.h"
#include "main/engine.h"
#include "main/platform_calls.h"

namespace ZTCore {

// Forms the preferred variant id "WINDOWS/LARGE" and answers the ScreenSizeId query.
const char kScreenSizeClass[] = "LARGE";
// Used when a variant gives no resolutions list or its list starts with '*'.
const char kDesktopResolutions[] =
    "7680x4320,6400x3600,5120x2880,4096x2160,3840x2160,3840x1600,3440x1440,3200x1800,2800x1575,2560x1440,2560x1080,"
    "2048x1152,1920x1440,1920x1200,1920x1080,1856x1392,1768x992,1680x1050,1600x1200,1600x1024,1600x900,1536x864,"
    "1440x900,1400x1050,1366x768,1360x768,1280x1024,1280x960,1280x800,1280x768,1280x720,1152x864,1024x768,1024x600,"
    "960x600,800x600,640x480";

namespace {

constexpr char kProgXml[] = "res://prog.xml";
constexpr char kPlatformId[] = "WINDOWS";
constexpr char kStandardAudioFormat[] = "ogg";

// Set by ReadProgramConfiguration and null before it. Get accepts null nodes, so lookups made
// before then find nothing instead of failing.
DMDatabase *g_prog = nullptr;
DMNode *g_application = nullptr;
DMNode *g_variant = nullptr;

// Configuration problems are shown even outside developer mode: the log is
// not open yet, so a popup is the only way to say them.
void ConfigPopup(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ConfigPopup(int level, const char *format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  // Messages longer than 4095 characters are cut by vsnprintf.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ZT_LOG(level, "[POPUP] %s", text);
  ZTPopup::ShowPopupNow(level, 0, text);
}

const char *Get(const DMNode *node, const char *name) { return node ? DataManager::GetParameter(node, name) : nullptr; }

// Package conditions see the size the program runs at: the configured
// record merged with the program's own, once the library is loaded.
const zt_program_t &MergedRecord() {
  const zt_program_t *program = State().program;
  // Uses the loaded program's record once there is one, otherwise the record built from the
  // configuration.
  return program ? *program : Config().record;
}

void CopyField(char *field, size_t size, const char *value) {
  // A null value leaves the field as it was, so a variant without a parameter keeps the
  // application's value.
  if (!value) return;
  // Longer values are cut to the field's width.
  const size_t length = std::min(strlen(value), size - 1);
  memcpy(field, value, length);
  field[length] = 0;
}

void AppendList(std::string &list, const char *items) {
  if (!items || !*items) return;
  // Adds a comma only between items: "A" plus "B,C" gives "A,B,C".
  if (!list.empty()) list += ",";
  list += items;
}

bool ParseSize(const char *text, int &width, int &height) {
  // "1920x1080" sets 1920 and 1080. A text like "1920" returns false, yet sscanf has already
  // written width.
  return text && sscanf(text, "%dx%d", &width, &height) == 2;
}

void CheckRestrictedFeatures(const std::string &list, bool application_level) {
  // Only the analyst feature is restricted on this platform, and only at application level.
  if (application_level && ListHasToken(list, "ANALYST"))
    ConfigPopup(2, "Feature '%s' is forbidden at application level, specify it at variant level instead.", "ANALYST");
}

void CheckVariants(DMArray *variants) {
  for (int i = 0; i < DataManager::NodeCount(variants); ++i) {
    DMNode *node = DataManager::GetNode(variants, i);
    // Compares each node with every earlier one. The break limits each node to one duplicate
    // popup.
    for (int j = 0; j < i; ++j) {
      DMNode *other = DataManager::GetNode(variants, j);
      if (node->id && other->id && strcmp(node->id, other->id) == 0) {
        ConfigPopup(1, "There are multiple VARIANTS with id '%s' in prog.xml. There can be only one.", node->id);
        break;
      }
    }
    for (const char *obsolete : {"program_library", "music_format", "sound_fx_format"})
      if (Get(node, obsolete)) ConfigPopup(1, "Deprecated parm '%s' in prog.xml. Remove it.", obsolete);
  }
}

DMNode *FindVariant(DMArray *variants, const std::string &forced) {
  // Without a forced variant, "WINDOWS/LARGE" is tried before "WINDOWS". A forced id is looked up
  // as given.
  if (forced.empty()) {
    char size_class_id[64];
    snprintf(size_class_id, sizeof size_class_id, "%s/%s", kPlatformId, kScreenSizeClass);
    if (DMNode *node = DataManager::FindNode(variants, size_class_id)) return node;
  }
  return DataManager::FindNode(variants, forced.empty() ? kPlatformId : forced.c_str());
}

void ReadApplication(EngineConfig &c) {
  zt_program_t &r = c.record;
  CopyField(r.id, sizeof r.id, Get(g_application, "program_id"));
  CopyField(r.title, sizeof r.title, Get(g_application, "name"));
  CopyField(r.user_dir_name, sizeof r.user_dir_name, Get(g_application, "user_dir_name"));
  // Without user_dir_name the title is used.
  if (!r.user_dir_name[0]) CopyField(r.user_dir_name, sizeof r.user_dir_name, r.title);
  CopyField(r.developer_name, sizeof r.developer_name, Get(g_application, "developer"));
  CopyField(r.version_text, sizeof r.version_text, Get(g_application, "version"));
  if (const char *v = Get(g_application, "locale")) c.locale = v;
  // fps_limit is held at 2 or more: "1" gives 2 and "60" gives 60.
  if (const char *v = Get(g_application, "fps_limit")) c.fps_limit = atoi(v) < 2 ? 2 : atoi(v);
  if (const char *v = Get(g_application, "control_interfaces")) c.control_interfaces = v;
  ParseSize(Get(g_application, "reference_resolution"), r.width, r.height);
  if (const char *v = Get(g_application, "packages")) c.packages = v;
  if (const char *v = Get(g_application, "manifest")) c.manifest = v;
  AppendList(c.app_features, Get(g_application, "features"));
}

void ReadDeveloper(EngineConfig &c, const DMNode *developer) {
  auto &settings = ZTDiagnostics::GetSettings();
  // developer may be null. Every Get then returns null, which turns developer mode off and leaves
  // the other settings unchanged.
  settings.developer_mode = IsOn(Get(developer, "developer_mode"));
  AppendList(c.app_features, Get(developer, "features"));
  if (settings.developer_mode) AppendList(c.app_features, "DEVELOPER_MODE");
  if (const char *v = Get(developer, "logging")) settings.file_logging = IsOn(v);
  if (const char *v = Get(developer, "logging_verbose_level")) settings.verbose_level = VerboseLevelFromText(v);
  if (const char *v = Get(developer, "console")) settings.console = IsOn(v);
  if (const char *v = Get(developer, "simulated_latency_ms")) c.simulated_latency_ms = atoi(v) < 0 ? 0 : atoi(v);
  if (const char *v = Get(developer, "console_toggle_key")) settings.console_toggle_key = v;
  if (const char *v = Get(developer, "force_variant")) {
    c.force_variant = v;
    // Forcing a variant or a resolution also forces windowed mode.
    c.record.windowed = 1;
  }
  // A forced resolution replaces the record's size, and ReadVariant then leaves the size and
  // resolutions list alone.
  if (ParseSize(Get(developer, "force_resolution"), c.forced_width, c.forced_height)) {
    c.force_resolution = true;
    c.record.width = c.forced_width;
    c.record.height = c.forced_height;
    c.record.windowed = 1;
  }
  if (const char *v = Get(developer, "force_windowed"); v && strcmp(v, "1") == 0) c.record.windowed = 1;
  if (const char *v = Get(developer, "pak_folder")) {
    c.pak_folder = v;
    // A trailing slash is added, so "paks" becomes "paks/".
    if (!c.pak_folder.empty() && c.pak_folder.back() != '/') c.pak_folder += "/";
  }
  if (Get(developer, "input_implementation"))
    ConfigPopup(1,
                "In developer.xml parameter input_implementation is not in use: use input_implementations instead "
                "(note the s).");
}

std::vector<std::string> LibraryNames(const char *list) {
  std::vector<std::string> names;
  std::string text = list ? list : "";
  size_t start = 0;
  // "input_a,input_b.dll,," gives "input_a.dll" and "input_b.dll". Empty entries are skipped.
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(start, end - start);
    if (!name.empty()) {
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".dll") != 0) name += ".dll";
      names.push_back(name);
    }
    start = end + 1;
  }
  return names;
}

// An obsolete per-variant audio format: explained, then used as a package.
std::string AudioPackage(const char *key, const char *kind_text, const char *package_prefix, const char *variant_id) {
  const char *value = Get(g_variant, key);
  if (!value) {
    char name[256];
    snprintf(name, sizeof name, "%s%s", package_prefix, kStandardAudioFormat);
    char path[300];
    snprintf(path, sizeof path, "res://%s.pak", name);
    return ZTFileSystem::FileExists(path) ? name : "";
  }
  std::string format = value;
  // An "@open:" prefix is removed, so "@open:mp3" gives the package "data-music-mp3" after the
  // popup.
  if (format.rfind("@open:", 0) == 0) format = format.substr(6);
  if (format == kStandardAudioFormat)
    ConfigPopup(1,
                "prog.xml:%s defines deprecated '%s' parameter '%s'. Just remove it.\n\nThis platform always uses %s "
                "'%s'.\n\nSee ZENTA/docs/audio-formats-per-platform.txt for more info.",
                variant_id, key, value, kind_text, kStandardAudioFormat);
  else
    ConfigPopup(1,
                "prog.xml:%s defines deprecated '%s' parameter '%s' but the value differs from platform standard "
                "('%s'). To fix the issue:\n1) Remove '%s' from prog.xml for this variant, and\n2) Add %s%s to "
                "addon_packages.\n\nSee ZENTA/docs/audio-formats-per-platform.txt for more info.",
                variant_id, key, value, kStandardAudioFormat, key, package_prefix, format.c_str());
  return package_prefix + format;
}

// Runs after ReadApplication and ReadDeveloper, so variant values override the application's and a
// forced resolution guards the size.
void ReadVariant(EngineConfig &c, const DMNode *developer) {
  zt_program_t &r = c.record;
  const char *name = Get(g_variant, "name");
  CopyField(r.title, sizeof r.title, name);
  if (const char *dir = Get(g_variant, "user_dir_name"))
    CopyField(r.user_dir_name, sizeof r.user_dir_name, dir);
  else if (name)
    CopyField(r.user_dir_name, sizeof r.user_dir_name, name);
  CopyField(r.developer_name, sizeof r.developer_name, Get(g_variant, "developer"));
  CopyField(r.version_text, sizeof r.version_text, Get(g_variant, "version"));
  c.input_implementations = LibraryNames(Get(g_variant, "input_implementations"));
  if (Get(g_variant, "input_implementation"))
    ConfigPopup(1,
                "In prog.xml parameter input_implementation is not in use: use input_implementations instead (note "
                "the s).");
  if (!c.force_resolution) ParseSize(Get(g_variant, "reference_resolution"), r.width, r.height);
  if (const char *v = Get(g_variant, "locale")) c.locale = v;
  if (!c.force_resolution) {
    const char *resolutions = Get(g_variant, "resolutions");
    c.resolutions = !resolutions || resolutions[0] == '*' ? kDesktopResolutions : resolutions;
  }
  AppendList(c.variant_features, Get(g_variant, "features"));
  if (const char *v = Get(g_variant, "control_interfaces")) c.control_interfaces = v;
  // g_variant is not null here: ReadProgramConfiguration returns before this call when no variant
  // was found.
  const char *variant_id = g_variant->id ? g_variant->id : "";
  c.music_package = AudioPackage("music_format", "music format", "data-music-", variant_id);
  c.sfx_package = AudioPackage("sound_fx_format", "sound effect format", "data-sfx-", variant_id);
  if (const char *v = Get(g_variant, "packages")) c.packages = v;
  if (const char *v = Get(g_variant, "addon_packages")) c.addon_packages = v;
  if (const char *v = Get(g_variant, "gfx_packages")) c.gfx_packages = v;
  if (const char *v = Get(g_variant, "base_package_height")) c.base_package_height = atoi(v);
  if (const char *v = Get(g_variant, "manifest")) c.manifest = v;
  if (Get(g_variant, "renderer_implementation"))
    ConfigPopup(2, "Deprecated 'renderer_implementation' definition in prog.xml. Remove it.");
  if (Get(g_variant, "sound_implementation"))
    ConfigPopup(1, "Deprecated 'sound_implementation' definition in prog.xml. Remove it.");
  if (ZTDiagnostics::GetSettings().developer_mode) {
    // In developer mode, developer.xml's list replaces the variant's list, since it is applied
    // last.
    if (const char *v = Get(developer, "input_implementations")) c.input_implementations = LibraryNames(v);
  }
}

}  // namespace

// Only the first character counts: "1" and "true" are on, while "yes" and "0" are off.
bool IsOn(const char *value) { return value && (value[0] == '1' || value[0] == 't'); }

int VerboseLevelFromText(const char *value) {
  if (!value) return 0;
  // Tested in this order, so a text naming both INFO and ERROR gives 0.
  if (strstr(value, "INFO")) return 0;
  if (strstr(value, "WARNING")) return 1;
  if (strstr(value, "ERROR")) return 2;
  if (strstr(value, "SYSTEM")) return 3;
  return 0;
}

bool ReadProgramConfiguration() {
  EngineConfig &c = Config();
  // Clears the globals first, so a failed read leaves no nodes from an earlier one.
  g_prog = nullptr;
  g_application = g_variant = nullptr;

  if (!ZTFileSystem::FileExists(kProgXml) || !(g_prog = DataManager::GetDatabase(kProgXml)) ||
      !DataManager::FindArray(g_prog, "PARAMETERS")) {
    ConfigPopup(2, "Cannot find prog.xml. It should be located in res://.");
    return false;
  }
  DMArray *parameters = DataManager::FindArray(g_prog, "PARAMETERS");
  g_application = DataManager::FindNode(parameters, "APPLICATION");
  ReadApplication(c);

  const DMNode *developer = DataManager::FindNode(parameters, "DEVELOPER");
  // developer.xml's DEVELOPER node replaces the one in prog.xml only if the file loads and
  // contains that node.
  if (ZTFileSystem::FileExists("res://developer.xml")) {
    if (DMDatabase *dev = DataManager::GetDatabase("res://developer.xml"))
      if (DMNode *node = DataManager::FindNode(DataManager::FindArray(dev, "PARAMETERS"), "DEVELOPER"))
        developer = node;
  }
  ReadDeveloper(c, developer);
  CheckRestrictedFeatures(c.app_features, true);

  DMArray *variants = DataManager::FindArray(g_prog, "VARIANTS");
  // Duplicate and deprecated-parameter checks run only in developer mode.
  if (ZTDiagnostics::GetSettings().developer_mode) CheckVariants(variants);
  g_variant = FindVariant(variants, c.force_variant);
  if (!g_variant) {
    ConfigPopup(2,
                "No build variant found for current platform id '%s'.\n\nUse force_variant to use another platform for "
                "development purposes.",
                c.force_variant.empty() ? kPlatformId : c.force_variant.c_str());
    // A missing variant asks the engine to exit with code -1 as well as returning false.
    State().exit_now = true;
    State().exit_code = -1;
    return false;
  }
  c.variant_id = g_variant->id ? g_variant->id : "";
  ReadVariant(c, developer);
  if (ZTDiagnostics::GetSettings().developer_mode) {
    if (const char *v = Get(developer, "developer_packages")) c.developer_packages = v;
  }
  ZT_PRINT("Supported resolutions: '%s'.", c.resolutions.c_str());
  return true;
}

const char *VariantParameter(const char *name) {
  if (!name) return nullptr;
  // Every call made without a variant raises the error popup again, then falls back to the
  // application parameters.
  if (!g_variant) {
    // No variant was selected (prog.xml unread): name the one start-up looks for.
    const std::string &forced = Config().force_variant;
    const std::string wanted = forced.empty() ? kPlatformId : forced;
    ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_DEFAULT,
                          ("Missing platform variant '" + wanted + "' in '" + kProgXml + "'.").c_str(), false);
    return Get(g_application, name);
  }
  // The variant's value takes precedence over the application's.
  if (const char *value = Get(g_variant, name)) return value;
  return Get(g_application, name);
}

bool PackageConditionHolds(const std::string &condition, int width, int height) {
  if (condition == "open") return true;
  if (condition.rfind("feature=", 0) == 0) return IsFeatureEnabled(condition.c_str() + 8);
  if (condition.rfind("resolution=", 0) == 0) {
    int w = 0, h = 0;
    if (!ParseSize(condition.c_str() + 11, w, h)) return false;
    // Either orientation matches: "resolution=1080x1920" holds at 1920x1080.
    return (width == w && height == h) || (width == h && height == w);
  }
  // Conditions of the form "res<op>WxH". For example, "res>=1280x*" at 1920x1080 holds: 1920 >=
  // 1280, and "*" matches any height.
  if (condition.rfind("res", 0) != 0) return false;
  std::string rest = condition.substr(3);
  int compare = 0;  // 0 equal, 1 at least, -1 at most
  if (rest.rfind("==", 0) == 0) {
    rest = rest.substr(2);
  } else if (rest.rfind(">=", 0) == 0) {
    compare = 1, rest = rest.substr(2);
  } else if (rest.rfind("<=", 0) == 0) {
    compare = -1, rest = rest.substr(2);
  } else if (!rest.empty() && (rest[0] == '>' || rest[0] == '<')) {
    ConfigPopup(1, "prog.xml: res comparison needs to be ==, >=, or <=. '%s' is not supported.", condition.c_str());
    // A single '>' or '<' raises a popup, then is treated as ">=" or "<=".
    compare = rest[0] == '>' ? 1 : -1;
    rest = rest.substr(1);
  } else if (!rest.empty() && rest[0] == '=') {
    rest = rest.substr(1);
  }
  const size_t x = rest.find('x');
  if (x == std::string::npos) return false;
  auto matches = [compare](const std::string &limit, int value) {
    if (limit == "*") return true;
    // atoi reads non-numeric text as 0.
    const int n = atoi(limit.c_str());
    return compare == 0 ? value == n : compare > 0 ? value >= n : value <= n;
  };
  return matches(rest.substr(0, x), width) && matches(rest.substr(x + 1), height);
}

std::vector<std::string> PackageNames(const std::string &list, int width, int height) {
  std::vector<std::string> names;
  size_t start = 0;
  // At most 32 entries are read. Any after that are ignored.
  for (int entries = 0; entries < 32 && start < list.size(); ++entries) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    start = end + 1;
    // One entry over 511 characters stops the parse, and the entries after it are dropped too.
    if (entry.size() > 511) break;
    if (entry.empty() || entry[0] != '@') {
      // Plain names need at least two characters.
      if (entry.size() > 1) names.push_back(entry);
      continue;
    }
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = entry.substr(colon + 1);
    // "@feature=HD:gfx-hd" is added only while HD is enabled. Entries without a ':' are skipped.
    if (name.size() > 1 && PackageConditionHolds(entry.substr(1, colon - 1), width, height)) names.push_back(name);
  }
  return names;
}

void AddPackages(const std::string &list, bool flag) {
  // Conditions are tested against the size from MergedRecord.
  const zt_program_t &r = MergedRecord();
  for (const std::string &name : PackageNames(list, r.width, r.height)) {
    // The ".pak" warning does not stop the path from being added.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pak") == 0)
      ZTPopup::RequestPopup(ZT_LOG_WARNING, ZT_POPUP_BUTTONS_DEFAULT,
                            ("Adding search path with .pak extension! Remove it from '" + name + "'").c_str(), false);
    ZTFileSystem::AddSearchPath(("res://" + name).c_str(), flag);
  }
}

std::string ChooseGraphicsPackage(const std::string &gfx_packages, int base_height, int reference_height) {
  std::string best;
  // A package must come strictly closer to the reference height than the base package does.
  int best_distance = abs(base_height - reference_height);
  size_t start = 0;
  while (start < gfx_packages.size()) {
    size_t end = gfx_packages.find(',', start);
    if (end == std::string::npos) end = gfx_packages.size();
    const std::string entry = gfx_packages.substr(start, end - start);
    start = end + 1;
    // The number follows the last '-' or '_'. With base 720 and reference 1080, "gfx_900,gfx_1200"
    // gives distances 180 and 120 against 360, so "gfx_1200" wins.
    const size_t cut = entry.find_last_of("-_");
    const int number = cut == std::string::npos ? 0 : atoi(entry.c_str() + cut + 1);
    if (number > 0 && abs(number - reference_height) < best_distance) {
      best = entry;
      best_distance = abs(number - reference_height);
    }
  }
  return best;
}

void AddConfiguredPackages() {
  EngineConfig &c = Config();
  std::string addons = c.addon_packages;
  // The locale adds its data package: "fr" adds "data-fr".
  if (!c.locale.empty()) addons += ",data-" + c.locale;
  AddPackages(c.packages, true);
  AddPackages(addons, true);
  if (!c.sfx_package.empty()) AddPackages(c.sfx_package, true);
  if (!c.music_package.empty()) AddPackages(c.music_package, true);
  // Developer packages are added last and with the flag false, unlike the others.
  AddPackages(c.developer_packages, false);

  const zt_program_t &r = MergedRecord();
  // Any graphics package already added through the other lists is removed, so only the one chosen
  // below stays.
  for (const std::string &name : PackageNames(c.gfx_packages, r.width, r.height))
    if (ZTFileSystem::SearchPathExists(("res://" + name).c_str()))
      ZTFileSystem::RemoveSearchPath(("res://" + name).c_str());
  const std::string chosen = ChooseGraphicsPackage(c.gfx_packages, c.base_package_height, r.height);
  // An empty choice means no listed package beat the base height, and no graphics package is
  // added.
  if (chosen.empty()) {
    ZT_LOG(ZT_LOG_SYSTEM, "Using base package as a gfx package");
  } else {
    ZTFileSystem::AddSearchPath(("res://" + chosen).c_str(), true);
    ZT_LOG(ZT_LOG_SYSTEM, "Using gfx package '%s'", chosen.c_str());
  }
}

// The data manager's duplicate check: node ids, then parameter names.
void ValidateDatabase(const DMArray *array) { DataManager::CheckArrayDuplicates(array); }

void ValidateProgramDatabase() {
  // Runs only in developer mode, and only after prog.xml has been loaded.
  if (!g_prog || !ZTDiagnostics::GetSettings().developer_mode) return;
  for (DMArray *array : g_prog->arrays) ValidateDatabase(array);
}

}  // namespace ZTCore

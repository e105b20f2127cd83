/*
 * Answers requests that the program names by a string and returns a text. CallPlatform passes each
 * request to a fixed list of handlers in order, and the first one that returns a non-null text
 * gives the result. The handlers cover hot reload, online and extension modules, window calls,
 * test extensions, the engine's own queries and, last, the input back ends. Fixed literals are
 * returned directly. Texts built at run time are stored through KeepAnswer in a map keyed by
 * request name, under a mutex, so the returned pointer outlives the call.
 */
#include "main/platform_calls.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "filesystem/file_system.h"
#include "filesystem/platform.h"
#include "filesystem/virtual_path.h"
#include "main/config.h"
#include "main/engine.h"
#include "main/graphics.h"
#include "main/platform_call_handlers.h"
#include "main/platform_texts.h"
#include "main/program_config.h"
#include "main/resource_tools.h"
#include "main/services.h"
#include "main/shell.h"
#include "platform/input_backends.h"
#include "platform/system_info.h"
#include "services/extension_calls.h"
#include "threading/clock.h"

namespace ZTCore {
namespace {

// Guards g_results: handlers may store answers from several threads at once.
std::mutex g_results_mutex;
// One slot per request name, so answers to different requests never overwrite each other.
std::map<std::string, std::string> g_results;  // last answer per request name

}  // namespace

// Returns a pointer into the map's string for this name. std::map does not move nodes when other
// names are added, so the pointer stays valid until the next KeepAnswer for the same name
// reassigns the slot.
const char *KeepAnswer(const char *name, const std::string &text) {
  std::lock_guard<std::mutex> lock(g_results_mutex);
  std::string &slot = g_results[name];
  slot = text;
  return slot.c_str();
}

// A null on either side compares unequal, so handlers can test a possibly null argument without
// checking it first.
bool NameIs(const char *a, const char *b) { return a && b && strcmp(a, b) == 0; }

namespace {

const char *Answer(const char *name, const std::string &text) { return KeepAnswer(name, text); }
bool Is(const char *a, const char *b) { return NameIs(a, b); }

// Splits the argument at its first comma. For "OK_CANCEL,Save?" the buttons are 2 and the text is
// "Save?". Without a comma the whole argument is taken as the button name and the text is empty.
// An unknown or missing button name gives 1.
const char *ShowPopupCall(const char *argument) {
  // "BUTTONS,text"
  std::string text = argument ? argument : "";
  std::string buttons_name = text.substr(0, text.find(','));
  text = text.find(',') == std::string::npos ? "" : text.substr(text.find(',') + 1);
  int buttons = buttons_name == "OK_CANCEL"             ? 2
                : buttons_name == "YES_NO_CANCEL"       ? 3
                : buttons_name == "CANCEL_TRY_CONTINUE" ? 4
                                                        : 1;
  // Maps the popup's result code to an answer word. Any code not listed here, 2 among them,
  // answers nothing.
  switch (ZTPopup::RequestPopup(ZT_LOG_INFO, buttons, text.c_str(), false)) {
    case 1: return Answer("ShowPopup", "OK");
    case 3: return Answer("ShowPopup", "TRY_AGAIN");
    case 4: return Answer("ShowPopup", "CONTINUE");
    case 5: return Answer("ShowPopup", "YES");
    case 6: return Answer("ShowPopup", "NO");
    default: return nullptr;
  }
}

const char *PlatformInfoCall(const char *argument) {
  // Queries that are no longer supported raise a warning popup and answer null, instead of being
  // passed through unrecognised.
  static const char *const removed[][2] = {{"OSMajor", "PlatformInfo.OSMajor is removed."},
                                           {"OSMinor", "PlatformInfo.OSMinor is removed."},
                                           {"ZentaImp", "PlatformInfo.ZentaImp is removed."}};
  for (auto &r : removed)
    if (Is(argument, r[0])) {
      ZTPopup::RequestPopup(ZT_LOG_WARNING, ZT_POPUP_BUTTONS_DEFAULT, r[1], false);
      return nullptr;
    }
  // String literals have static storage, so these are returned directly without being stored in
  // g_results.
  if (Is(argument, "PlatformId")) return "WINDOWS";
  if (Is(argument, "ScreenSizeId")) return kScreenSizeClass;
  if (Is(argument, "OS")) return Answer("PlatformInfo", ZTServices::SystemLine("OS"));
  if (Is(argument, "GPUDesc")) return Answer("PlatformInfo", ZTServices::SystemLine("GPU"));
  if (Is(argument, "CPUDesc")) return Answer("PlatformInfo", ZTServices::SystemLine("CPU"));
  if (Is(argument, "UniqueId")) return Answer("PlatformInfo", ZTServices::SystemLine("UniqueId"));
  if (Is(argument, "DesktopWidth"))
    return Answer("PlatformInfo", std::to_string(ZTSystemInfo::Current().desktop_width));
  if (Is(argument, "DesktopHeight"))
    return Answer("PlatformInfo", std::to_string(ZTSystemInfo::Current().desktop_height));
  if (Is(argument, "DeviceModel")) {
    const std::string model = ZTShell::DeviceModel();
    // An empty model string from the shell is reported as "PC".
    return Answer("PlatformInfo", model.empty() ? "PC" : model);
  }
  return nullptr;
}

const char *ProgramInfoCall(const char *argument) {
  const EngineConfig &config = Config();
  if (Is(argument, "ProgramId")) {
    const zt_program_t *program = State().program;
    // Gives the text "null", not a null pointer, while no program is loaded, so the caller still
    // receives an answer.
    return Answer("ProgramInfo", program ? program->id : "null");
  }
  if (Is(argument, "Features"))
    return Answer("ProgramInfo", config.app_features + "," + config.variant_features + "," + config.command_features);
  if (Is(argument, "ControlInterfaces")) return Answer("ProgramInfo", config.control_interfaces);
  return nullptr;
}

// "SwitchProgramBasePath" and "SwitchUserDataPath": an existing directory
// becomes the base; anything else changes nothing.
const char *SwitchBaseCall(const char *name, const char *argument) {
  // A null argument normalizes to an empty path and is rejected like any path that is not an
  // existing directory.
  const std::string path = ZTFileSystem::NormalizeNativePath(argument ? argument : "");
  if (path.empty() || !ZTFileSystem::Native::IsDirectory(path)) {
    ZT_LOG(ZT_LOG_WARNING, "%s: '%s' is not an existing directory; the base stays.", name,
           argument ? argument : "(null)");
    return nullptr;
  }
  // The user data path moves the user directories. The program base path replaces the res scheme's
  // base directory.
  if (Is(name, "SwitchUserDataPath"))
    ZTFileSystem::SwitchUserDirectories(path);
  else
    ZTFileSystem::SetBaseDirectory(ZTFileSystem::SCHEME_RES, path);
  return "YES";
}

// What the renderer tells about itself; nothing while none is ready.
const char *RendererCall(const char *argument) {
  if (!ZTServices::HasRenderer() || !ZTServices::RendererReady()) return nullptr;
  // The size is built as a number at run time, so it has to be stored before it is returned.
  if (Is(argument, "MaximumTextureSize")) return Answer("Renderer", std::to_string(ZTServices::MaxTextureSize()));
  if (Is(argument, "SupportedResolutions")) return Answer("Renderer", ZTServices::SupportedResolutionsText());
  if (Is(argument, "EyeMode")) return "Mono";  // no stereo rendering: one eye for both
  return nullptr;
}

// The hot reload request comes before every other handler.
const char *ReloadCall(const char *name, const char *argument) {
  // Always returns null, even after a reload, so the request then passes through every later
  // handler.
  if (!Is(name, "Cache") || !Is(argument, "ReloadResources")) return nullptr;
  ReloadChangedResources();
  return nullptr;
}

// The developer tools and the overlay zoom.
const char *DeveloperCalls(const char *name, const char *argument) {
  if (Is(name, "RefreshMemUsageEstimates")) {
    RefreshResourceEstimates();
    return nullptr;
  }
  if (Is(name, "ListResourceUsage")) {
    ListResourceUsage();
    return nullptr;
  }
  if (Is(name, "GetOverlayZoom")) {
    char text[32];
    // "%g" drops trailing zeros: a zoom of 1.5 gives "1.5" and 2 gives "2".
    snprintf(text, sizeof text, "%g", double(Config().overlay_zoom));
    return Answer(name, text);
  }
  if (Is(name, "SetOverlayZoom")) {
    float factor = 0;
    // Rejects null, empty or partly numeric text, zero, negative values and infinities, so a bad
    // argument leaves the zoom unchanged.
    if (!ParsePositiveFactor(argument, factor)) {
      ZT_LOG(ZT_LOG_WARNING, "SetOverlayZoom: '%s' is not a factor above 0; the zoom stays.",
             argument ? argument : "(null)");
      return nullptr;
    }
    Config().overlay_zoom = factor;
    return "YES";
  }
  return nullptr;
}

// The engine's own calls.
const char *EngineCalls(const char *name, const char *argument) {
  if (Is(name, "Console_AddCommand")) {
    // Only reports that the feature is not available yet. It answers nothing.
    ZTServices::NotYet("Console autocompletion");
    return nullptr;
  }
  if (Is(name, "Renderer")) return RendererCall(argument);
  if (Is(name, "ProgramInfo")) return ProgramInfoCall(argument);
  if (Is(name, "GetProductValue")) return VariantParameter(argument);
  if (Is(name, "PlatformInfo")) return PlatformInfoCall(argument);
  if (Is(name, "GetDate") || Is(name, "GetTimeStamp")) {
    const zt_date_time_t t = ZTThreading::LocalDateTimeNow();
    char text[64];
    // Month, day, hour and minute are zero-padded to two digits, so month 3 prints as "03".
    // GetTimeStamp adds ":HH-MM" after the date.
    if (Is(name, "GetDate"))
      snprintf(text, sizeof text, "%d-%.2d-%.2d", t.year, t.month, t.day);
    else
      snprintf(text, sizeof text, "%d-%.2d-%.2d:%.2d-%.2d", t.year, t.month, t.day, t.hour, t.minute);
    return Answer(name, text);
  }
  if (Is(name, "Hacks")) {
    // Only AllowAllResolutions is recognized. Any Hacks request answers null.
    if (Is(argument, "AllowAllResolutions")) Config().allow_all_resolutions = true;
    return nullptr;
  }
  if (Is(name, "UI")) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Unimplemented.");
    return nullptr;
  }
  if (Is(name, "SwitchProgramBasePath") || Is(name, "SwitchUserDataPath")) return SwitchBaseCall(name, argument);
  if (Is(name, "ShowPopup")) return ShowPopupCall(argument);
  // Names not matched above fall to DeveloperCalls. It also answers null for unknown names, so the
  // request moves on to the input back ends.
  return DeveloperCalls(name, argument);
}

// Any other name goes to the input back ends once the renderer is ready.
const char *InputBackendCalls(const char *name, const char *) {
  // Back ends are only queried once a renderer exists and is ready. Before that every leftover
  // name answers null.
  if (!ZTServices::HasRenderer() || !ZTServices::RendererReady()) return nullptr;
  return ZTInput::QueryInputBackends(name);
}

// Every handler in the order it is asked; the first answer wins. A request
// one handler takes without an answer (a void call) still goes on to the
// later ones, which do not know its name.
using Handler = const char *(*)(const char *name, const char *argument);
// Order matters: hot reload is checked first, the engine's own names later, and InputBackendCalls
// receives whatever is left.
constexpr Handler kHandlers[] = {
    ReloadCall,                    // "Cache" "ReloadResources"
    ZTOnline::GameCenterCalls,     // "GameCenter", "GameCustomDialogSend"
    ZTOnline::ModuleCalls,         // notifications, then the extension modules
    WindowsCalls,                  //
    ZTOnline::TestExtensionCalls,  // TEST_EXTENSIONS
    EngineCalls,                   //
    InputBackendCalls,             //
};

}  // namespace

const char *LanguageFromCommandLine(const char *command_line) {
  // Searched in table order and matched as substrings anywhere in the command line. "-lang=German"
  // gives "de", and the first word found wins.
  static const char *const words[][2] = {
      {"Arabic", "ar"},  {"Bengali", "bn"},     {"Chinese", "zh-CN"}, {"Czech", "cs"},      {"English", "en"},
      {"French", "fr"},  {"German", "de"},      {"Hindi", "hi"},      {"Italian", "it"},    {"Japanese", "ja"},
      {"Korean", "ko"},  {"Mandarin", "zh-TW"}, {"Polish", "pl"},     {"Portuguese", "pt"}, {"Punjabi", "pa"},
      {"Russian", "ru"}, {"Spanish", "es"},     {"Urdu", "ur"}};
  if (command_line)
    for (auto &word : words)
      if (strstr(command_line, word[0])) return word[1];
  // A null command line, or one with none of the words, falls back to English.
  return "en";
}

const char *CallPlatform(const char *name, const char *argument, ...) {
  // A null name returns before any handler is asked. A null argument is passed on, and each
  // handler tests it through Is.
  if (!name) return nullptr;
  for (Handler handler : kHandlers)
    if (const char *answer = handler(name, argument)) return answer;
  return nullptr;
}

}  // namespace ZTCore

// The argument texts of the named platform calls: "GameCenter" commands,
// notifications and the custom dialog (services resolved from the built-in
// modules), URLs and mail, path conversions, value dialogs and the overlay
// zoom. The host build's shell and dialogs only record. The first input byte
// picks the call.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_engine.h"
#include "main/config.h"
#include "main/event_queue.h"
#include "main/root_table.h"
#include "main/shell.h"
#include "services/extension_calls.h"
#include "services/module_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  static bool started = [] {
    ZTCore::Config().command_features = "LEADERBOARDS,SIMULATED_LEADERBOARDS,GAME_CENTER,TEST_EXTENSIONS,NO_POPUPS";
    ZTOnline::StartModules(ZTCore::RootTable());
    return true;
  }();
  (void)started;
  if (size == 0) return 0;
  static const char *const kCalls[] = {"GameCenter",
                                       "SetLocalNotification",
                                       "GameCustomDialogSend",
                                       "RemoveAllLocalNotifications",
                                       "GetPlayerOnlineID",
                                       "OpenURL",
                                       "ComposeMail",
                                       "GetNativeOSPath",
                                       "ConvertStaticPathToNativeOSPath",
                                       "ConvertNativeOSPathToStaticPath",
                                       "SetUGCBasePath",
                                       "EditValue",
                                       "EditCode",
                                       "SelectValue",
                                       "SetOverlayZoom",
                                       "PlatformInfo",
                                       "Cache"};
  const char *name = kCalls[data[0] % (sizeof kCalls / sizeof kCalls[0])];
  const std::string argument(reinterpret_cast<const char *>(data + 1), size - 1);
  ZTCore::RootTable()->CallPlatform(name, argument.c_str());
  ZTCore::ClearEvents();  // "SEND_OK" events are freed with the queue, as at delivery
  ZTShell::Recorded() = {};
  int value;
  ZTOnline::ParseInteger(argument, value);
  for (const std::string &field : ZTOnline::SplitFields(argument.c_str(), ',', 2047))
    if (field.size() > 2047) __builtin_trap();
  return 0;
}

// Named platform calls answered by the online services, each a handler of
// CallPlatform's dispatch (null: not handled, the next handler is asked):
//
//   GameCenterCalls   "GameCenter" (with GAME_CENTER and an achievements or
//                     leaderboards service) and "GameCustomDialogSend" (with
//                     TEST_EXTENSIONS)
//   ModuleCalls       "SetLocalNotification", "RemoveAllLocalNotifications",
//                     then every module in search order
//   TestExtensionCalls  with TEST_EXTENSIONS: the social "..._IsAvailable" calls
//
// Answers are texts owned by the services, valid until the next call.
// Threads: main only.
#pragma once
#include <string>
#include <vector>

namespace ZTOnline {

const char *GameCenterCalls(const char *name, const char *argument);
const char *ModuleCalls(const char *name, const char *argument);
const char *TestExtensionCalls(const char *name, const char *argument);

// Splits `text` at `separator`; each field is cut to `limit` characters.
std::vector<std::string> SplitFields(const char *text, char separator, size_t limit);
// A whole decimal integer (optional sign, surrounding blanks) that fits an
// int; false for anything else.
bool ParseInteger(const std::string &text, int &value);

void ResetDialogCounter();  // tests

}  // namespace ZTOnline

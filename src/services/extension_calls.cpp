/*
 * Answers named platform calls by splitting their argument text into fields and routing them to
 * the achievements, leaderboards, notifications or module services, or to test-only popups. Each
 * public handler returns null for a call it does not answer. SplitFields and ParseInteger are the
 * shared parsers that every command goes through. A file-wide counter numbers the test dialogs
 * until ResetDialogCounter clears it.
 */
#include "services/extension_calls.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/popup.h"
#include "filesystem/file_system.h"
#include "services/module_host.h"
#include "services/service_interfaces.h"
#include "services/service_tables.h"

namespace ZTOnline {
namespace {

constexpr size_t kGameCenterFieldLimit = 2047;
constexpr size_t kTextFieldLimit = 1023;
constexpr int64_t kMaxDialogImageBytes = 161792;
constexpr int kDefaultNotificationSeconds = 5;

int g_dialog_counter = 0;

bool Is(const char *a, const char *b) { return a && b && strcmp(a, b) == 0; }
bool Feature(const char *name) {
  const zt_api_t *zt = Api();
  return zt && zt->IsFeatureEnabled && zt->IsFeatureEnabled(name);
}
// A missing field reads as a shared empty string, so a command with too few fields acts on empty
// names instead of indexing out of range.
const std::string &Field(const std::vector<std::string> &fields, size_t i) {
  static const std::string empty;
  return i < fields.size() ? fields[i] : empty;
}

// A service that is resolved but reports itself unavailable counts as not available.
bool Available(int kind) {
  BaseImplementation *service = Resolved(kind);
  return service && service->IsAvailable();
}

const char *AchievementCommand(const std::string &command, const std::vector<std::string> &fields) {
  const zt_achievements_api_t *achievements = AchievementsApi();
  if (command == "UnlockAchievement") {
    achievements->Unlock(0, Field(fields, 1).c_str());
    return "OK";
  }
  if (command == "SetAchievementProgress") {
    int percent;
    // A negative or non-integer percent gives null, and nothing is sent.
    if (!ParseInteger(Field(fields, 2), percent) || percent < 0) return nullptr;
    achievements->SetProgress(0, Field(fields, 1).c_str(), percent);
    return "OK";
  }
  if (command == "ShowAchievements") {
    if (achievements->CanShowList()) achievements->ShowList(0);
    return "OK";
  }
  return nullptr;
}

const char *LeaderboardCommand(const std::string &command, const std::vector<std::string> &fields) {
  const zt_leaderboards_api_t *leaderboards = LeaderboardsApi();
  if (command == "SubmitScore") {
    int points;
    if (!ParseInteger(Field(fields, 2), points)) return nullptr;
    zt_score_t score;
    // Every score field except the points starts at zero.
    memset(&score, 0, sizeof score);
    score.points = points;
    leaderboards->SubmitScore(ZT_LEADERBOARD_GLOBAL, &score, Field(fields, 1).c_str());
    return "OK";
  }
  if (command == "ShowLeaderboards") {
    leaderboards->ShowLeaderboards(0, Field(fields, 1).c_str());
    return "OK";
  }
  return nullptr;
}

const char *GameCenter(const char *argument) {
  const bool has_achievements = Resolved(ZT_SERVICE_ACHIEVEMENT) != nullptr;
  const bool has_leaderboards = Resolved(ZT_SERVICE_LEADERBOARDS) != nullptr;
  if (!(has_achievements || has_leaderboards) || !Feature("GAME_CENTER")) return nullptr;
  // "SubmitScore,board,120" splits into the command, the leaderboard name and the points.
  const std::vector<std::string> fields = SplitFields(argument, ',', kGameCenterFieldLimit);
  const std::string &command = Field(fields, 0);
  // Answered before any service is asked whether it is available.
  if (command == "IsAvailable") return "YES";
  const bool achievement_command =
      command == "UnlockAchievement" || command == "SetAchievementProgress" || command == "ShowAchievements";
  if (achievement_command && Available(ZT_SERVICE_ACHIEVEMENT)) return AchievementCommand(command, fields);
  // An achievement command whose service is unavailable falls through to here, and
  // LeaderboardCommand answers null for it.
  if (Available(ZT_SERVICE_LEADERBOARDS)) return LeaderboardCommand(command, fields);
  return nullptr;
}

void PostSendOk() {
  const zt_api_t *zt = Api();
  if (!zt) return;
  zt_event_t event;
  zt->InitEvent(&event, ZT_EVENT_PLATFORM_MESSAGE);
  static const char kKey[] = "SEND_OK";
  // The key is allocated with the engine's allocator and travels in the event. If the allocation
  // fails, no event is posted.
  char *key = static_cast<char *>(zt->Allocate(sizeof kKey));
  if (!key) return;
  memcpy(key, kKey, sizeof kKey);
  event.data.pointers[0] = key;
  event.data.pointers[1] = nullptr;
  zt->PostEvent(&event);
}

void CustomDialogSend(const char *argument) {
  // The fields are data name, data detail, message and image file, in that order.
  const std::vector<std::string> fields = SplitFields(argument, ';', kTextFieldLimit);
  const std::string &data_name = Field(fields, 0), &data_detail = Field(fields, 1), &message = Field(fields, 2),
                    &image = Field(fields, 3);
  ++g_dialog_counter;
  zt_file_info_t info;
  // The size popup is an extra one: the alert popup and SEND_OK follow whatever the image size.
  if (!image.empty() && ZTFileSystem::GetFileInfo(image.c_str(), &info) && info.size > kMaxDialogImageBytes)
    ZTPopup::ShowErrorPopup(ZT_LOG_INFO, "Game Alert #%d\n\nFile '%s' is too large! It can be max 160KB.",
                            g_dialog_counter, image.c_str());
  ZTPopup::ShowErrorPopup(ZT_LOG_INFO,
                          "Game Alert #%d\n\nUser message: '%s'\nData name: '%s'\nData detail: '%s'\nImage file name: "
                          "'%s'",
                          g_dialog_counter, message.c_str(), data_name.c_str(), data_detail.c_str(), image.c_str());
  PostSendOk();
}

const char *SetLocalNotificationCall(const char *argument) {
  const std::vector<std::string> fields = SplitFields(argument, ';', kTextFieldLimit);
  int seconds = kDefaultNotificationSeconds;
  // The fourth field is the delay in seconds. When it is absent or not a whole integer, the delay
  // stays 5.
  if (fields.size() > 3 && !ParseInteger(fields[3], seconds)) seconds = kDefaultNotificationSeconds;
  NotificationsApi()->SetLocalNotification(Field(fields, 0).c_str(), Field(fields, 1).c_str(), Field(fields, 2).c_str(),
                                           seconds);
  return nullptr;
}

}  // namespace

std::vector<std::string> SplitFields(const char *text, char separator, size_t limit) {
  std::vector<std::string> fields;
  if (!text) return fields;
  const char *start = text;
  for (;;) {
    // Consecutive separators give empty fields, and text without a separator gives one field:
    // "a;;b" yields "a", "" and "b", and an empty string yields one empty field.
    const char *end = strchr(start, separator);
    const size_t length = end ? size_t(end - start) : strlen(start);
    fields.emplace_back(start, length < limit ? length : limit);
    if (!end) break;
    start = end + 1;
  }
  return fields;
}

bool ParseInteger(const std::string &text, int &value) {
  const char *begin = text.c_str();
  char *end;
  // Cleared first so that an earlier ERANGE is not mistaken for this call's.
  errno = 0;
  const long long parsed = strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // strtoll skips leading blanks itself. Trailing spaces and tabs were skipped above, so anything
  // else after the number, as in "12x", rejects the text.
  if (*end) return false;
  value = int(parsed);
  return true;
}

void ResetDialogCounter() { g_dialog_counter = 0; }

const char *GameCenterCalls(const char *name, const char *argument) {
  if (Is(name, "GameCenter")) return GameCenter(argument);
  if (Is(name, "GameCustomDialogSend") && Feature("TEST_EXTENSIONS")) {
    CustomDialogSend(argument);
    // The call is handled, yet it answers null like an unhandled one.
    return nullptr;
  }
  return nullptr;
}

const char *ModuleCalls(const char *name, const char *argument) {
  if (Is(name, "SetLocalNotification")) return SetLocalNotificationCall(argument);
  if (Is(name, "RemoveAllLocalNotifications")) {
    NotificationsApi()->RemoveAllLocalNotifications();
    return nullptr;
  }
  // Falls through to the modules only when a name is given.
  return name ? CallModules(name, argument) : nullptr;
}

const char *TestExtensionCalls(const char *name, const char *) {
  if (!Feature("TEST_EXTENSIONS")) return nullptr;
  if (Is(name, "Facebook_IsAvailable") || Is(name, "Twitter_IsAvailable") || Is(name, "_SinaWeibo_IsAvailable"))
    return "YES";
  return nullptr;
}

}  // namespace ZTOnline

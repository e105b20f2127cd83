/*
 * Builds the static C function tables handed out for each service. Each entry forwards to the
 * implementation the module host has resolved for that kind at the moment of the call. When
 * nothing is resolved, every entry returns a fixed default instead of calling: 0 or null in most
 * cases, 1 for IsQueryDone and 30 for the request timeout. Leaderboard entries add logging and
 * argument checks, while category queries are answered without any service. Each table is a
 * function-local static, so every call returns the same address.
 */
#include "services/service_tables.h"

#include <cctype>
#include <cstring>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "services/leaderboard_events.h"
#include "services/module_host.h"

namespace ZTOnline {
namespace {

// A plain cast with no kind check. It is correct only because ResolveImplementations stores an
// implementation solely under the kind it reported.
template <class T>
T *Service(int kind) {
  return static_cast<T *>(Resolved(kind));
}
AchievementImplementation *Achievements() { return Service<AchievementImplementation>(ZT_SERVICE_ACHIEVEMENT); }
CloudImplementation *Cloud() { return Service<CloudImplementation>(ZT_SERVICE_CLOUD); }
LeaderboardsImplementation *Leaderboards() { return Service<LeaderboardsImplementation>(ZT_SERVICE_LEADERBOARDS); }
NotificationImplementation *Notifications() { return Service<NotificationImplementation>(ZT_SERVICE_NOTIFICATION); }
SocialImplementation *Social() { return Service<SocialImplementation>(ZT_SERVICE_SOCIAL); }
StatisticImplementation *Statistics() { return Service<StatisticImplementation>(ZT_SERVICE_STATISTIC); }
UgcImplementation *Ugc() { return Service<UgcImplementation>(ZT_SERVICE_UGC); }

const char *Text(const char *text) { return text ? text : "(null)"; }

// ---- leaderboards

int SubmitScore(int filter, zt_score_t *score, const char *category) {
  // A null score returns 0 without logging or calling the service.
  if (!score) return 0;
  ZT_PRINT("Submitting score of %d points to category '%s'", score->points, Text(category));
  LeaderboardsImplementation *service = Leaderboards();
  if (!service) return 0;
  // The service gets a copy: it may rewrite the player name.
  zt_score_t copy = *score;
  // Clamps data_length to the range 0 to ZT_SCORE_DATA_SIZE before the service sees it; for
  // example, -5 becomes 0. Only the id is copied back, so changes the service makes to the player
  // name or data do not reach the caller.
  if (copy.data_length < 0) copy.data_length = 0;
  if (copy.data_length > ZT_SCORE_DATA_SIZE) copy.data_length = ZT_SCORE_DATA_SIZE;
  const int result = service->SubmitScore(filter, &copy, category);
  memcpy(score->id, copy.id, sizeof score->id);
  // Forces a terminator, so the caller's id stays a string even if the service filled every byte.
  score->id[sizeof score->id - 1] = '\0';
  return result;
}

int RequestScores(int first_rank, int count, int filter, const char *category) {
  // The last rank is computed in 64 bits so that first_rank + count - 1 cannot overflow int before
  // the cast. For example, first 1 and count 10 log 1..10.
  ZT_PRINT("Requesting scores %d..%d (%d scores) for category '%s' with filter '%s'", first_rank,
           int(int64_t(first_rank) + count - 1), count, Text(category), FilterName(filter));
  LeaderboardsImplementation *service = Leaderboards();
  if (!service) return 0;
  // A false answer means no result event will follow, so the caller gets 0. True gives 1.
  if (!service->RequestScores(first_rank, count, filter, category)) {
    ZT_PRINT("RequestScores returned false. No return event will be sent.");
    return 0;
  }
  return 1;
}

int RequestScoresAroundUserRank(int player, int count, const char *category) {
  ZT_PRINT("Requesting %d scores around user #%d for category '%s'", count, player, Text(category));
  LeaderboardsImplementation *service = Leaderboards();
  if (!service) return 0;
  if (!service->RequestScoresAroundUser(player, count, category)) {
    ZT_PRINT("RequestScoresAroundUserRank returned false. No return event will be sent.");
    return 0;
  }
  return 1;
}

int IsShowingLeaderboards() {
  LeaderboardsImplementation *service = Leaderboards();
  return service ? service->IsShowingLeaderboards() : 0;
}
int ShowLeaderboards(int player, const char *category) {
  LeaderboardsImplementation *service = Leaderboards();
  return service ? service->ShowLeaderboards(player, category) : 0;
}
const char *GetLastScoreId(int player) {
  LeaderboardsImplementation *service = Leaderboards();
  // Only players 0 to 3 reach the service; any other index returns null.
  return service && player >= 0 && player <= 3 ? service->GetLastScoreId(player) : nullptr;
}
int GetLoginState(int player) {
  LeaderboardsImplementation *service = Leaderboards();
  return service ? service->GetLoginState(player) : 0;
}
int GetPendingRequestCount() {
  LeaderboardsImplementation *service = Leaderboards();
  return service ? service->GetPendingRequestCount() : 0;
}
int SetPlayerAlias(const char *alias) {
  LeaderboardsImplementation *service = Leaderboards();
  // A null or empty alias returns 0 without calling the service.
  return service && alias && *alias ? service->SetPlayerAlias(alias) : 0;
}
int GetRequestTimeoutSeconds() {
  LeaderboardsImplementation *service = Leaderboards();
  // Without a service, the timeout defaults to 30 seconds.
  return service ? service->GetRequestTimeoutSeconds() : 30;
}

// Set at the first developer-mode Login that finds a service; cleared by ResetLoginCheck.
bool g_ids_checked = false;

bool IsEnglishLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Each broken rule shows its own popup, and the character rule fires once per bad character. For
// example, "9a-b" gives one popup for the first letter and one for '-'. An id that is missing or
// empty skips the other checks.
void CheckCategoryIds() {
  const int n = CategoryCount();
  for (int i = 0; i < n; ++i) {
    const char *id = CategoryId(i);
    if (!id || !*id) {
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Leaderboard category with index %d has no id. Id is required.", i);
      continue;
    }
    // An id of 32 or more characters is reported.
    if (strlen(id) > 31)
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Leaderboard category id '%s' is too long (can be max 31 characters).",
                              id);
    if (!IsEnglishLetter(id[0]))
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Leaderboard category id '%s' has to start with an English alphabet.",
                              id);
    for (const char *c = id + 1; *c; ++c)
      if (!IsEnglishLetter(*c) && !(*c >= '0' && *c <= '9') && *c != '_')
        ZTPopup::ShowErrorPopup(
            ZT_LOG_WARNING,
            "Leaderboard category id '%s' can only contain English alphabets, digits, and '_' character.", id);
  }
}

// Without a service, Login shows a popup and returns 0.
int Login(int player) {
  LeaderboardsImplementation *service = Leaderboards();
  if (!service) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                            "No leaderboard implementation defined while calling zt->leaderboards->Login. Requires "
                            "feature LEADERBOARDS and a leaderboards implementation. Use fallback feature "
                            "LOCAL_LEADERBOARDS for local score lists.");
    return 0;
  }
  // Checked at the first Login whatever the service answers: a service that
  // is always logged in must not skip it.
  if (!g_ids_checked && ZTLog::IsDeveloperMode()) {
    g_ids_checked = true;
    CheckCategoryIds();
  }
  // A nonzero login state is returned as it is, without calling Login. For example, a service that
  // answers 2 is never asked to log in.
  if (const int state = service->GetLoginState(player)) return state;
  ZT_PRINT("Login for player %d", player);
  return service->Login(player);
}

// The category queries work with or without a leaderboard service.
int GetCategoryCount() { return CategoryCount(); }
const char *GetCategoryId(int index) { return CategoryId(index); }
int GetCategoryIndex(const char *id) { return CategoryIndex(id); }
int ApiIsLowestScoreFirst(const char *id) { return IsLowestScoreFirst(id); }
const char *GetCategoryParameter(const char *id, const char *name) { return CategoryParameter(id, name); }

// ---- achievements

void Unlock(int player, const char *id) {
  // Achievement calls are dropped silently when no service is resolved.
  if (auto *s = Achievements()) s->Unlock(player, id);
}
void SetProgress(int player, const char *id, int percent) {
  if (auto *s = Achievements()) s->SetProgress(player, id, percent);
}
int CanShowList() {
  auto *s = Achievements();
  return s ? s->CanShowList() : 0;
}
void ShowList(int player) {
  if (auto *s = Achievements()) s->ShowList(player);
}
void ResetAll(int player) {
  if (auto *s = Achievements()) s->ResetAll(player);
}
int GetProgress(int player, const char *id) {
  auto *s = Achievements();
  return s ? s->GetProgress(player, id) : 0;
}

// ---- cloud

int CloudIsAvailable() { return Cloud() != nullptr; }
// Returns 0 when no cloud service is resolved; otherwise it returns the service's answer.
int CloudStore(const char *name, const void *data, uint32_t length) {
  auto *s = Cloud();
  return s ? s->Store(name, data, length) : 0;
}
int32_t CloudLoad(const char *name, void *buffer, uint32_t capacity) {
  auto *s = Cloud();
  return s ? s->Load(name, buffer, capacity) : 0;
}
void CloudRemove(const char *name) {
  if (auto *s = Cloud()) s->Remove(name);
}

// ---- notifications

int NotificationsAvailable() { return Notifications() != nullptr; }
// With no notification service resolved, the three notification entries do nothing.
void RegisterForLocalNotifications() {
  if (auto *s = Notifications()) s->RegisterForLocalNotifications();
}
void RemoveAllLocalNotifications() {
  if (auto *s = Notifications()) s->RemoveAllLocalNotifications();
}
void SetLocalNotification(const char *title, const char *text, const char *action, int seconds) {
  if (auto *s = Notifications()) s->SetLocalNotification(title, text, action, seconds);
}

// ---- social

int SocialAvailable() { return Social() != nullptr; }
int SocialLogin() {
  auto *s = Social();
  return s ? s->Login() : 0;
}
int SocialIsLoggedIn() {
  auto *s = Social();
  return s ? s->IsLoggedIn() : 0;
}
const char *SocialPictureUrl() {
  auto *s = Social();
  return s ? s->GetPictureUrl() : nullptr;
}
int SocialFriendCount() {
  auto *s = Social();
  return s ? s->GetFriendCount() : 0;
}
int SocialPost(const char *text) {
  auto *s = Social();
  // Only texts longer than three characters are posted. For example, "Hi!" returns 0 without
  // calling the service.
  return s && text && strlen(text) > 3 ? s->Post(text) : 0;
}

// ---- statistics

int SetStatistic(const char *name, int32_t value) {
  auto *s = Statistics();
  return s ? s->SetStatistic(name, value) : 0;
}

// ---- user-generated content

int UgcAvailable() {
  auto *s = Ugc();
  // Unlike cloud, notifications and social, this asks the service's own IsAvailable, not only
  // whether one was resolved.
  return s ? s->IsAvailable() : 0;
}
void UgcQueryItems(int page) {
  if (auto *s = Ugc()) s->QueryItems(page);
}
int UgcIsQueryDone() {
  auto *s = Ugc();
  // Answers 1 when no service is resolved, so a loop waiting for a query to finish still ends.
  return s ? s->IsQueryDone() : 1;
}
int UgcItemCount() {
  auto *s = Ugc();
  return s ? s->GetItemCount() : 0;
}
const char *UgcItemId(int index) {
  auto *s = Ugc();
  return s ? s->GetItemId(index) : nullptr;
}
void UgcSubscribe(const char *id) {
  if (auto *s = Ugc()) s->Subscribe(id);
}
void UgcUnsubscribe(const char *id) {
  if (auto *s = Ugc()) s->Unsubscribe(id);
}
const char *UgcItemPath(const char *id) {
  auto *s = Ugc();
  return s ? s->GetItemPath(id) : nullptr;
}
void UgcPublish(const char *folder, const char *title) {
  if (auto *s = Ugc()) s->Publish(folder, title);
}

}  // namespace

// The next developer-mode Login checks the category ids again.
void ResetLoginCheck() { g_ids_checked = false; }

// Slots by name: the compiler checks their order against zenta.h.
const zt_leaderboards_api_t *LeaderboardsApi() {
  // Initialised once on the first call. Entries are looked up per call, so a later resolution is
  // used without rebuilding the table.
  static const zt_leaderboards_api_t table = {
      .SubmitScore = SubmitScore,
      .RequestScores = RequestScores,
      .RequestScoresAroundUserRank = RequestScoresAroundUserRank,
      .IsShowingLeaderboards = IsShowingLeaderboards,
      .ShowLeaderboards = ShowLeaderboards,
      .GetLastScoreId = GetLastScoreId,
      .GetLoginState = GetLoginState,
      .Login = Login,
      .GetPendingRequestCount = GetPendingRequestCount,
      .SetPlayerAlias = SetPlayerAlias,
      .GetCategoryCount = GetCategoryCount,
      .GetCategoryId = GetCategoryId,
      .GetCategoryIndex = GetCategoryIndex,
      .IsLowestScoreFirst = ApiIsLowestScoreFirst,
      .GetRequestTimeoutSeconds = GetRequestTimeoutSeconds,
      .GetCategoryParameter = GetCategoryParameter,
  };
  return &table;
}

const zt_achievements_api_t *AchievementsApi() {
  static const zt_achievements_api_t table = {
      .Unlock = Unlock,
      .SetProgress = SetProgress,
      .CanShowList = CanShowList,
      .ShowList = ShowList,
      .ResetAll = ResetAll,
      .GetProgress = GetProgress,
  };
  return &table;
}

const zt_cloud_api_t *CloudApi() {
  static const zt_cloud_api_t table = {
      .IsAvailable = CloudIsAvailable, .Store = CloudStore, .Load = CloudLoad, .Remove = CloudRemove};
  return &table;
}

const zt_notifications_api_t *NotificationsApi() {
  static const zt_notifications_api_t table = {
      .IsAvailable = NotificationsAvailable,
      .RegisterForLocalNotifications = RegisterForLocalNotifications,
      .RemoveAllLocalNotifications = RemoveAllLocalNotifications,
      .SetLocalNotification = SetLocalNotification,
  };
  return &table;
}

const zt_social_api_t *SocialApi() {
  static const zt_social_api_t table = {
      .IsAvailable = SocialAvailable,
      .Login = SocialLogin,
      .IsLoggedIn = SocialIsLoggedIn,
      .GetPictureUrl = SocialPictureUrl,
      .GetFriendCount = SocialFriendCount,
      .Post = SocialPost,
  };
  return &table;
}

const zt_statistics_api_t *StatisticsApi() {
  static const zt_statistics_api_t table = {.SetStatistic = SetStatistic};
  return &table;
}

const zt_ugc_api_t *UgcApi() {
  static const zt_ugc_api_t table = {
      .IsAvailable = UgcAvailable,
      .QueryItems = UgcQueryItems,
      .IsQueryDone = UgcIsQueryDone,
      .GetItemCount = UgcItemCount,
      .GetItemId = UgcItemId,
      .Subscribe = UgcSubscribe,
      .Unsubscribe = UgcUnsubscribe,
      .GetItemPath = UgcItemPath,
      .Publish = UgcPublish,
  };
  return &table;
}

}  // namespace ZTOnline

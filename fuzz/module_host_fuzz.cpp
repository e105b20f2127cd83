// The module host over fake modules: every answer a module or one of its
// services gives (versions, names, feature answers, which service object it
// hands out for a kind, call results, texts that may be null or unterminated
// in fixed fields) is read from the input. The host must admit or refuse,
// resolve, forward and shut down without crashing, and never resolve a
// service of another kind than asked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/log.h"
#include "fuzz_engine.h"
#include "main/config.h"
#include "main/event_queue.h"
#include "main/root_table.h"
#include "services/builtin_modules.h"
#include "services/module_host.h"
#include "services/service_tables.h"

namespace {

using namespace ZTOnline;

// The input as a stream of answers; past its end every answer is zero.
class Answers {
 public:
  Answers(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool Flag() { return Byte() & 1; }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return value;
  }
  int Int() { return int(Word()); }
  // Null, empty, or up to 40 bytes of the input; kept until the input is done,
  // as a module's own texts outlive the call that returned them.
  const char *Text() {
    const uint8_t shape = Byte();
    if (shape % 5 == 0) return nullptr;
    const size_t length = shape % 5 == 1 ? 0 : Byte() % 41;
    std::string text;
    for (size_t i = 0; i < length && at_ < size_; ++i) text += char(data_[at_++]);
    texts_.push_back(std::move(text));
    return texts_.back().c_str();
  }
  void Bytes(void *out, size_t length) {
    for (size_t i = 0; i < length; ++i) static_cast<uint8_t *>(out)[i] = Byte();
  }
  bool Done() const { return at_ >= size_; }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
  std::deque<std::string> texts_;
};

Answers *g_answers = nullptr;
Answers &In() { return *g_answers; }

// The operations every service shares. GetKind tells the truth: a service
// that lies about its own kind is beyond any host's reach. Which object a
// module hands out for a kind is up to the input.
template <class Interface, int kKind>
class FakeService : public Interface {
 public:
  void Destroy(unsigned) override { __builtin_trap(); }  // never called on a module's object
  int GetKind() override { return kKind; }
  const char *GetName() override { return In().Text(); }
  bool Initialize() override { return In().Flag(); }
  void Update(float) override {}
  void Shutdown() override {}
  bool IsAvailable() override { return In().Flag(); }
};

class FakeLeaderboards : public FakeService<LeaderboardsImplementation, ZT_SERVICE_LEADERBOARDS> {
 public:
  int SubmitScore(int, zt_score_t *score, const char *) override {
    // A module may write anything into the record, unterminated id included.
    if (In().Flag()) In().Bytes(score, sizeof *score);
    return In().Int();
  }
  bool RequestScores(int, int, int, const char *) override { return In().Flag(); }
  bool RequestScoresAroundUser(int, int, const char *) override { return In().Flag(); }
  const char *GetLastScoreId(int) override { return In().Text(); }
  int GetPendingRequestCount() override { return In().Int(); }
  int SetPlayerAlias(const char *) override { return In().Int(); }
  int Login(int) override { return In().Int(); }
  int GetLoginState(int) override { return In().Int(); }
  int IsShowingLeaderboards() override { return In().Int(); }
  int ShowLeaderboards(int, const char *) override { return In().Int(); }
  int GetRequestTimeoutSeconds() override { return In().Int(); }
};

class FakeAchievements : public FakeService<AchievementImplementation, ZT_SERVICE_ACHIEVEMENT> {
 public:
  void Unlock(int, const char *) override {}
  void SetProgress(int, const char *, int) override {}
  bool CanShowList() override { return In().Flag(); }
  void ShowList(int) override {}
  void ResetAll(int) override {}
  int GetProgress(int, const char *) override { return In().Int(); }
};

class FakeCloud : public FakeService<CloudImplementation, ZT_SERVICE_CLOUD> {
 public:
  bool Store(const char *, const void *, uint32_t) override { return In().Flag(); }
  int32_t Load(const char *, void *buffer, uint32_t capacity) override {
    const uint32_t length = In().Byte();
    In().Bytes(buffer, length < capacity ? length : capacity);
    return In().Flag() ? -1 : int32_t(length);
  }
  void Remove(const char *) override {}
};

class FakeNotifications : public FakeService<NotificationImplementation, ZT_SERVICE_NOTIFICATION> {
 public:
  void RegisterForLocalNotifications() override {}
  void RemoveAllLocalNotifications() override {}
  void SetLocalNotification(const char *, const char *, const char *, int) override {}
};

class FakeSocial : public FakeService<SocialImplementation, ZT_SERVICE_SOCIAL> {
 public:
  bool Login() override { return In().Flag(); }
  bool IsLoggedIn() override { return In().Flag(); }
  const char *GetPlayerName() override { return In().Text(); }
  int GetFriendCount() override { return In().Int(); }
  const char *GetPictureUrl() override { return In().Text(); }
  bool Post(const char *) override { return In().Flag(); }
};

class FakeStatistics : public FakeService<StatisticImplementation, ZT_SERVICE_STATISTIC> {
 public:
  bool SetStatistic(const char *, int32_t) override { return In().Flag(); }
};

class FakeUgc : public FakeService<UgcImplementation, ZT_SERVICE_UGC> {
 public:
  void QueryItems(int) override {}
  bool IsQueryDone() override { return In().Flag(); }
  int GetItemCount() override { return In().Int(); }
  const char *GetItemId(int) override { return In().Text(); }
  void Subscribe(const char *) override {}
  void Unsubscribe(const char *) override {}
  const char *GetItemPath(const char *) override { return In().Text(); }
  void Publish(const char *, const char *) override {}
};

// One of each service; a module hands out any of them, or null, for any kind.
struct Services {
  FakeCloud cloud;
  FakeLeaderboards leaderboards;
  FakeAchievements achievements;
  FakeStatistics statistics;
  FakeSocial social;
  FakeUgc ugc;
  FakeNotifications notifications;

  BaseImplementation *Pick(uint8_t choice) {
    BaseImplementation *const all[] = {&cloud,  &leaderboards, &achievements, &statistics,
                                       &social, &ugc,          &notifications};
    return choice < std::size(all) ? all[choice] : nullptr;
  }
};

class FakeModule final : public ExtensionModule {
 public:
  void Destroy(unsigned) override { __builtin_trap(); }
  uint32_t GetInterfaceVersion() override {
    const uint8_t choice = In().Byte();
    return choice < 200 ? 2 : choice < 220 ? choice % 4 : In().Word();
  }
  uint32_t GetEngineVersion() override {
    const uint8_t choice = In().Byte();
    if (choice < 150) return ZT_VERSION;
    if (choice < 200) return ZT_MAKE_VERSION(ZT_VERSION_MAJOR, ZT_VERSION_MINOR, choice);
    if (choice < 220) return ZT_MAKE_VERSION(ZT_VERSION_MAJOR, ZT_VERSION_MINOR + 1, 0);
    return In().Word();
  }
  const char *GetName() override { return In().Text(); }
  bool Initialize(const zt_api_t *) override { return In().Flag(); }
  void Shutdown() override {}
  bool MustPause() override { return In().Byte() > 240; }
  void Update(float) override {}
  const char *Call(const char *, const char *) override { return In().Flag() ? In().Text() : nullptr; }
  BaseImplementation *GetImplementation(int) override { return services_.Pick(In().Byte() % 10); }

 private:
  Services services_;
};

// The program's side: calls through the root table, chosen by the input.
void CallServices(const zt_api_t *zt) {
  zt_score_t score = {};
  char buffer[64];
  switch (In().Byte() % 20) {
    case 0: {
      In().Bytes(&score, sizeof score);  // any data length, unterminated texts
      zt->leaderboards->SubmitScore(In().Int(), &score, In().Text());
      // The id a service wrote comes back terminated; without a service the
      // record is left as the program gave it.
      if (Resolved(ZT_SERVICE_LEADERBOARDS) && strnlen(score.id, sizeof score.id) == sizeof score.id) __builtin_trap();
      break;
    }
    case 1: zt->leaderboards->RequestScores(In().Int(), In().Int(), In().Int(), In().Text()); break;
    case 2: zt->leaderboards->RequestScoresAroundUserRank(In().Int(), In().Int(), In().Text()); break;
    case 3: {
      const char *id = zt->leaderboards->GetLastScoreId(In().Int());
      if (id) (void)strlen(id);
      break;
    }
    case 4: zt->leaderboards->Login(In().Byte() % 6 - 1); break;
    case 5: zt->leaderboards->SetPlayerAlias(In().Text()); break;
    case 6:
      zt->leaderboards->GetPendingRequestCount();
      zt->leaderboards->GetRequestTimeoutSeconds();
      zt->leaderboards->IsShowingLeaderboards();
      zt->leaderboards->ShowLeaderboards(In().Int(), In().Text());
      break;
    case 7: zt->cloud->Store(In().Text(), buffer, In().Byte() % sizeof buffer); break;
    case 8: zt->cloud->Load(In().Text(), buffer, In().Byte() % (sizeof buffer + 1)); break;
    case 9:
      zt->achievements->SetProgress(0, In().Text(), In().Int());
      if (zt->achievements->CanShowList()) zt->achievements->ShowList(0);
      zt->achievements->GetProgress(0, In().Text());
      break;
    case 10:
      if (const char *url = zt->social->GetPictureUrl()) (void)strlen(url);
      zt->social->Post(In().Text());
      zt->social->GetFriendCount();
      break;
    case 11: {
      zt->ugc->QueryItems(In().Int());
      const int count = zt->ugc->GetItemCount();
      for (int i = 0; i < count && i < 4; ++i)
        if (const char *id = zt->ugc->GetItemId(i)) (void)zt->ugc->GetItemPath(id);
      break;
    }
    case 12: zt->statistics->SetStatistic(In().Text(), In().Int()); break;
    case 13: zt->notifications->SetLocalNotification(In().Text(), In().Text(), In().Text(), In().Int()); break;
    case 14: UpdateModules(1.0f / 60); break;
    case 15: {
      std::string argument;
      if (const char *text = In().Text()) argument = text;
      static const char *const kCalls[] = {"GameCenter", "GameCustomDialogSend", "GetPlayerOnlineID", "FuzzCall"};
      zt->CallPlatform(kCalls[In().Byte() % 4], argument.c_str());
      break;
    }
    default: {
      const char *name = In().Text();
      if (const char *answer = CallModules(name ? name : "", In().Text())) (void)strlen(answer);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  static bool configured = [] {
    ZTCore::Config().command_features =
        "LEADERBOARDS,ACHIEVEMENTS,SIMULATED_LEADERBOARDS,GAME_CENTER,TEST_EXTENSIONS,NO_POPUPS";
    // A full log history: the error lines of each input then replace old
    // ones instead of growing it, which the leak check would stop to look at.
    for (int i = 0; i <= ZTLog::kHistoryLimit; ++i) ZTLog::Log(ZT_LOG_ERROR, "fuzz: history filler");
    return true;
  }();
  (void)configured;
  Answers answers(data, size);
  g_answers = &answers;
  const zt_api_t *zt = ZTCore::RootTable();

  SetApi(zt);
  if (In().Flag()) RegisterModule(LocalFallbacksModule());
  std::vector<std::unique_ptr<FakeModule>> modules;
  for (int count = In().Byte() % 4; count > 0; --count) {
    modules.push_back(std::make_unique<FakeModule>());
    AdmitModule(modules.back().get(), nullptr, "module-fuzz.dll");
  }
  if (In().Flag()) RegisterModule(SimulatedModule());
  InitializeModules();
  ResolveImplementations();
  for (int kind = 0; kind < 16; ++kind)
    if (BaseImplementation *service = Resolved(kind); service && service->GetKind() != kind) __builtin_trap();
  InitializeResolvedImplementations();

  for (int step = 0; step < 64 && !answers.Done(); ++step) CallServices(zt);

  ShutdownModules();
  ResetLoginCheck();
  ZTCore::ClearEvents();
  g_answers = nullptr;
  return 0;
}

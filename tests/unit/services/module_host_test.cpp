// The module host against a module written in C from zenta_module.h: the
// engine's C++ classes must call each slot of the C tables, so a slot that
// moved on either side shows as a wrong line here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recording_module.h"
#include "services/builtin_modules.h"
#include "services/module_host.h"
#include "services_fixture.h"

namespace {

using ZTTest::ServicesFixture;

// One bit per service kind, shifted by its ZT_SERVICE_* number, covering the seven kinds these
// tests drive.
constexpr unsigned kAllKinds = 1u << ZT_SERVICE_CLOUD | 1u << ZT_SERVICE_LEADERBOARDS | 1u << ZT_SERVICE_ACHIEVEMENT |
                               1u << ZT_SERVICE_SOCIAL | 1u << ZT_SERVICE_UGC | 1u << ZT_SERVICE_NOTIFICATION |
                               1u << ZT_SERVICE_STATISTIC;

// A store module that reports interface version 2 and the engine's own version and initialises
// successfully. Tests change single fields of it to try one failure at a time.
RecordingConfig Config(const char *name, unsigned kinds) {
  RecordingConfig c{};
  c.name = name;
  c.interface_version = 2;
  c.engine_version = ZT_VERSION;
  c.initialise_result = true;
  c.kinds = kinds;
  return c;
}

class ModuleHostTest : public ServicesFixture {
 protected:
  // The engine's registration order with a store module between the two
  // built-in ones.
  void StartWithStore(const RecordingConfig &config) {
    // The local fallbacks are registered first and the simulated module last, with the store
    // module between them.
    ZTOnline::RegisterModule(ZTOnline::LocalFallbacksModule());
    ZTOnline::RegisterModule(reinterpret_cast<ZTOnline::ExtensionModule *>(RecordingModule(&config)));
    ZTOnline::RegisterModule(ZTOnline::SimulatedModule());
    ZTOnline::InitializeModules();
    ZTOnline::ResolveImplementations();
    // Start-up lines are dropped, so expectations hold only what a test's own calls log.
    RecordingTakeLog();
  }
  // The resolved service's own name: "Steam" (the store), "Simulated", "LocalDatabase".
  std::string ResolvedName(int kind) {
    // Resolved gives null when no service of that kind was chosen, shown here as "none".
    ZTOnline::BaseImplementation *service = ZTOnline::Resolved(kind);
    return service ? service->GetName() : "none";
  }
};

// Each call passes distinct numbers, and the recording module answers with distinct numbers. Each
// log line reads kind, slot number, then arguments, so a call landing in the wrong slot changes a
// line below.
TEST_F(ModuleHostTest, EveryTableSlotReachesItsServiceSlot) {
  SetFeatures("LEADERBOARDS,ACHIEVEMENTS");
  StartWithStore(Config("Steam", kAllKinds));

  zt_score_t score{};
  score.points = 4242;
  // A length of 500 is cut to ZT_SCORE_DATA_SIZE, which the log shows as 188.
  score.data_length = 500;  // cut to 188
  score.data[0] = 9;
  EXPECT_EQ(zt->leaderboards->SubmitScore(1, &score, "level_a"), 71);
  EXPECT_EQ(zt->leaderboards->RequestScores(3, 4, 1, "level_b"), 1);
  // The engine passes on the service's false as 0.
  EXPECT_EQ(zt->leaderboards->RequestScoresAroundUserRank(2, 5, "level_c"), 0);  // the service said false
  EXPECT_EQ(zt->leaderboards->IsShowingLeaderboards(), 115);
  EXPECT_EQ(zt->leaderboards->ShowLeaderboards(3, "level_d"), 116);
  EXPECT_STREQ(zt->leaderboards->GetLastScoreId(1), "last-id");
  // Only GetLastScoreId(1) reaches the service (slot 10); player 4 and player -1 give null without
  // a log line.
  EXPECT_EQ(zt->leaderboards->GetLastScoreId(4), nullptr);
  EXPECT_EQ(zt->leaderboards->GetLastScoreId(-1), nullptr);
  EXPECT_EQ(zt->leaderboards->GetLoginState(2), 0);
  // Login first asks for the login state (slot 14) and then logs in (slot 13), so the log shows 14
  // 3 before 13 3.
  EXPECT_EQ(zt->leaderboards->Login(3), 113);
  EXPECT_EQ(zt->leaderboards->GetPendingRequestCount(), 111);
  EXPECT_EQ(zt->leaderboards->SetPlayerAlias("alias"), 112);
  // The empty alias leaves no log line.
  EXPECT_EQ(zt->leaderboards->SetPlayerAlias(""), 0);  // empty texts are not forwarded
  EXPECT_EQ(zt->leaderboards->GetRequestTimeoutSeconds(), 117);

  zt->achievements->Unlock(1, "ach_a");
  zt->achievements->SetProgress(2, "ach_b", 55);
  EXPECT_EQ(zt->achievements->CanShowList(), 1);
  zt->achievements->ShowList(3);
  zt->achievements->ResetAll(4);
  EXPECT_EQ(zt->achievements->GetProgress(5, "ach_c"), 312);

  // The IsAvailable calls on each table leave no line in the log below.
  EXPECT_EQ(zt->cloud->IsAvailable(), 1);
  EXPECT_EQ(zt->cloud->Store("slot", "bytes", 5), 1);
  char buffer[8];
  // The cloud load logs the slot name and the buffer size, and the module's 108 comes back
  // unchanged.
  EXPECT_EQ(zt->cloud->Load("slot2", buffer, 8), 108);
  zt->cloud->Remove("slot3");

  EXPECT_EQ(zt->notifications->IsAvailable(), 1);
  zt->notifications->RegisterForLocalNotifications();
  zt->notifications->RemoveAllLocalNotifications();
  zt->notifications->SetLocalNotification("t", "x", "a", 17);

  EXPECT_EQ(zt->social->IsAvailable(), 1);
  EXPECT_EQ(zt->social->Login(), 1);
  EXPECT_EQ(zt->social->IsLoggedIn(), 1);
  EXPECT_STREQ(zt->social->GetPictureUrl(), "picture");
  EXPECT_EQ(zt->social->GetFriendCount(), 510);
  EXPECT_EQ(zt->social->Post("abc"), 0);  // too short: not forwarded
  EXPECT_EQ(zt->social->Post("hello"), 1);

  // A negative statistic is forwarded unchanged.
  EXPECT_EQ(zt->statistics->SetStatistic("kills", -8), 1);

  EXPECT_EQ(zt->ugc->IsAvailable(), 1);
  zt->ugc->QueryItems(6);
  EXPECT_EQ(zt->ugc->IsQueryDone(), 0);
  EXPECT_EQ(zt->ugc->GetItemCount(), 609);
  EXPECT_STREQ(zt->ugc->GetItemId(7), "item");
  zt->ugc->Subscribe("u1");
  zt->ugc->Unsubscribe("u2");
  EXPECT_STREQ(zt->ugc->GetItemPath("u3"), "path");
  zt->ugc->Publish("folder", "title");

  // The order must match the calls exactly; the calls that were refused or not forwarded have no
  // line.
  EXPECT_EQ(std::string(RecordingTakeLog()),
            "leaderboards 7 1 4242 188 level_a 9\n"
            "leaderboards 8 3 4 1 level_b\n"
            "leaderboards 9 2 5 level_c\n"
            "leaderboards 15\n"
            "leaderboards 16 3 level_d\n"
            "leaderboards 10 1\n"
            "leaderboards 14 2\n"
            "leaderboards 14 3\n"
            "leaderboards 13 3\n"
            "leaderboards 11\n"
            "leaderboards 12 alias\n"
            "leaderboards 17\n"
            "achievement 7 1 ach_a\n"
            "achievement 8 2 ach_b 55\n"
            "achievement 9\n"
            "achievement 10 3\n"
            "achievement 11 4\n"
            "achievement 12 5 ach_c\n"
            "cloud 7 slot bytes 5\n"
            "cloud 8 slot2 8\n"
            "cloud 9 slot3\n"
            "notification 7\n"
            "notification 8\n"
            "notification 9 t x a 17\n"
            "social 7\n"
            "social 8\n"
            "social 11\n"
            "social 10\n"
            "social 12 hello\n"
            "statistic 7 kills -8\n"
            "ugc 7 6\n"
            "ugc 8\n"
            "ugc 9\n"
            "ugc 10 7\n"
            "ugc 11 u1\n"
            "ugc 12 u2\n"
            "ugc 13 u3\n"
            "ugc 14 folder title\n");
}

// Services are never started here, so every table answers its default: 0, null, -1 for an unknown
// index, 30 seconds for the timeout, and 1 for IsQueryDone. Calls that need a service are reported
// by their full name.
TEST_F(ModuleHostTest, TablesAnswerDefaultsWithoutServices) {
  zt_score_t score{};
  EXPECT_EQ(zt->leaderboards->SubmitScore(0, &score, "a"), 0);
  EXPECT_EQ(zt->leaderboards->RequestScores(1, 10, 0, "a"), 0);
  EXPECT_EQ(zt->leaderboards->GetLastScoreId(0), nullptr);
  EXPECT_EQ(zt->leaderboards->Login(0), 0);
  EXPECT_EQ(zt->leaderboards->GetCategoryCount(), 0);
  EXPECT_EQ(zt->leaderboards->GetCategoryIndex("a"), -1);
  EXPECT_EQ(zt->leaderboards->GetCategoryId(0), nullptr);
  EXPECT_EQ(zt->leaderboards->GetRequestTimeoutSeconds(), 30);
  EXPECT_EQ(zt->leaderboards->GetCategoryParameter("a", "sort"), nullptr);
  EXPECT_EQ(zt->cloud->IsAvailable(), 0);
  EXPECT_EQ(zt->social->GetPictureUrl(), nullptr);
  EXPECT_EQ(zt->ugc->IsQueryDone(), 1);  // nothing is pending without a service
  EXPECT_EQ(zt->ugc->GetItemPath("x"), nullptr);
  bool reported = false;
  for (const std::string &text : HistoryTexts())
    reported |=
        text.find("No leaderboard implementation defined while calling zt->leaderboards->Login.") != std::string::npos;
  EXPECT_TRUE(reported);
}

// A simulated or local leaderboards feature wins over the store module. Without LEADERBOARDS no
// leaderboards service resolves at all, while the cloud still resolves without any feature. A
// store module with no kinds and no fallback features leaves both unresolved.
TEST_F(ModuleHostTest, ResolutionFollowsFeaturesAndSearchOrder) {
  struct Case {
    const char *features;
    unsigned store_kinds;
    const char *leaderboards, *cloud;
  } cases[] = {
      {"LEADERBOARDS", kAllKinds, "Steam", "Steam"},
      {"LEADERBOARDS,SIMULATED_LEADERBOARDS", kAllKinds, "Simulated", "Steam"},
      {"LEADERBOARDS,SIMULATED_CLOUD,LOCAL_LEADERBOARDS", 0, "LocalDatabase", "Simulated"},
      {"SIMULATED_LEADERBOARDS,LOCAL_LEADERBOARDS", kAllKinds, "none", "Steam"},  // no LEADERBOARDS
      {"LEADERBOARDS", 0, "none", "none"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.features);
    SetFeatures(c.features);
    StartWithStore(Config("Steam", c.store_kinds));
    EXPECT_EQ(ResolvedName(ZT_SERVICE_LEADERBOARDS), c.leaderboards);
    EXPECT_EQ(ResolvedName(ZT_SERVICE_CLOUD), c.cloud);
    // Stopping between cases lets each case register the modules afresh.
    StopServices();
  }
  // The reports pile up over the cases, so they are checked once after the loop.
  EXPECT_TRUE(Reported("Using Leaderboards implementation from module 'Simulation'"));
  EXPECT_TRUE(Reported("Using Cloud implementation from module 'Steam'"));
}

TEST_F(ModuleHostTest, AServiceOfAnotherKindIsRefused) {
  SetFeatures("LEADERBOARDS,LOCAL_LEADERBOARDS");
  RecordingConfig config = Config("Steam", kAllKinds);
  // With an offset of 1, every store service reports a kind one away from the one asked for; when
  // asked for Leaderboards, it answers Achievement. The host refuses each one, so leaderboards
  // falls to the local service, and the cloud, which has no local fallback, stays unresolved.
  config.answered_kind_offset = 1;
  StartWithStore(config);
  // Every store service lies about its kind: the local one is used instead.
  ASSERT_NE(ZTOnline::Resolved(ZT_SERVICE_LEADERBOARDS), nullptr);
  EXPECT_STREQ(ZTOnline::Resolved(ZT_SERVICE_LEADERBOARDS)->GetName(), "LocalDatabase");
  EXPECT_EQ(ZTOnline::Resolved(ZT_SERVICE_CLOUD), nullptr);
  bool reported = false;
  for (const std::string &text : HistoryTexts())
    reported |= text.find("answered a Achievement implementation when asked for Leaderboards") != std::string::npos;
  EXPECT_TRUE(reported);
}

// A failed initialise is reported, but the module's services still resolve.
TEST_F(ModuleHostTest, AFailedInitialiseKeepsTheModuleResolvable) {
  SetFeatures("LEADERBOARDS");
  RecordingConfig config = Config("Steam", kAllKinds);
  config.initialise_result = false;
  StartWithStore(config);
  EXPECT_EQ(ResolvedName(ZT_SERVICE_LEADERBOARDS), "Steam");
  bool reported = false;
  for (const std::string &text : HistoryTexts())
    reported |= text.find("Failed to initialize extension 'Steam'") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(ModuleHostTest, ANonLibraryFileIsReportedAndSkipped) {
  // A file named like a store module that holds no library makes both load reports, and the host
  // keeps only the two built-in modules.
  WriteDisk("res/module-steam.dll", "not a library");
  SetFeatures("STEAM");
  StartServices();
  EXPECT_EQ(ZTOnline::ModuleCount(), 2);  // the two built-in modules
  EXPECT_TRUE(Reported("Failed to load module 'module-steam.dll'."));
  EXPECT_TRUE(Reported("Unable to load module 'module-steam.dll' interface."));
}

TEST_F(ModuleHostTest, ShutdownShutsServicesThenModules) {
  SetFeatures("LEADERBOARDS");
  StartWithStore(Config("Steam", 1u << ZT_SERVICE_LEADERBOARDS));
  // The service is initialised and the log cleared, so the log holds only the shutdown lines: the
  // service first (service2 5), then the module (module 5).
  ZTOnline::Resolved(ZT_SERVICE_LEADERBOARDS)->Initialize();
  RecordingTakeLog();
  StopServices();
  EXPECT_EQ(std::string(RecordingTakeLog()), "service2 5\nmodule 5\n");
  EXPECT_EQ(ZTOnline::Resolved(ZT_SERVICE_LEADERBOARDS), nullptr);
}

}  // namespace

/*
 * Gives each services test the engine's root API table on top of the file-system fixture, with the
 * data manager connected and leftover events cleared. SetUp points g_current at the running
 * fixture, because DeliverEvents takes a plain function and Receive has to find the vectors to
 * fill. TearDown stops the services before it releases the databases and disconnects the data from
 * the file system.
 */
#include "services_fixture.h"

#include "data/data_manager.h"
#include "main/config.h"
#include "main/data_files.h"
#include "main/event_queue.h"
#include "main/root_table.h"
#include "services/module_host.h"
#include "services/service_tables.h"

namespace ZTTest {
namespace {

// This is null outside SetUp and TearDown, and Receive dereferences it, so Deliver works only
// while a test runs.
ServicesFixture *g_current = nullptr;

int Receive(zt_event_t *event) {
  if (event->type == ZT_EVENT_LEADERBOARD) {
    zt_leaderboard_event_t e;
    // The generic event is copied into the leaderboard event layout. A null category becomes
    // "(null)" and a null reason becomes empty text.
    memcpy(&e, event, sizeof e);
    LeaderboardAnswer a;
    a.result = e.result;
    a.category = e.category ? e.category : "(null)";
    a.filter = e.filter;
    a.first_rank = e.first_rank;
    a.count = e.count;
    a.total = e.total;
    if (e.scores) a.scores.assign(e.scores, e.scores + e.count);
    a.reason = e.reason ? e.reason : "";
    g_current->answers.push_back(a);
  } else if (event->type == ZT_EVENT_PLATFORM_MESSAGE) {
    // The message key travels as the event's first pointer; a null key is kept as "(null)".
    const char *key = static_cast<const char *>(event->data.pointers[0]);
    g_current->messages.push_back(key ? key : "(null)");
  }
  return 1;
}

}  // namespace

void ServicesFixture::SetUp() {
  FileSystemFixture::SetUp();
  ZTCore::ConnectDataToFileSystem();
  ZTFileSystem::AddSearchPath("res://", false);  // bare paths such as "leaderboards/..." resolve there
  ZTCore::ClearEvents();
  ZTOnline::ResetLoginCheck();
  zt = ZTCore::RootTable();
  ZTOnline::SetApi(zt);
  g_current = this;
}

void ServicesFixture::TearDown() {
  StopServices();
  ZTCore::ClearEvents();
  DataManager::ReleaseAllDatabases();
  ZTCore::DisconnectDataFromFileSystem();
  g_current = nullptr;
  FileSystemFixture::TearDown();
}

void ServicesFixture::SetFeatures(const std::string &features) { ZTCore::Config().command_features = features; }

void ServicesFixture::StartServices() { ZTOnline::StartModules(zt); }
void ServicesFixture::StopServices() {
  ZTOnline::ShutdownModules();
  ZTOnline::SetApi(zt);
}
void ServicesFixture::Frame() { ZTOnline::UpdateModules(0.016f); }

void ServicesFixture::Deliver() { ZTCore::DeliverEvents(Receive); }

}  // namespace ZTTest

// The process-wide registry of databases by path, guarded by "DATAMAN".
#include <algorithm>
#include <cstring>
#include <vector>

#include "data/data_manager.h"
#include "threading/named_mutex.h"

namespace DataManager {
namespace {

// Never destroyed: other threads may still ask for databases while the
// process exits.
std::vector<DMDatabase *> &g_registry = *new std::vector<DMDatabase *>;

// Obtained by name every time: the engine's mutex list outlives no run.
class RegistryHold {
 public:
  RegistryHold() : mutex_(ZTThreading::CreateMutex("DATAMAN")) { ZTThreading::LockMutex(mutex_); }
  ~RegistryHold() { ZTThreading::UnlockMutex(mutex_); }

 private:
  zt_mutex_t *mutex_;
};

DMDatabase *FindRegistered(const char *path) {
  const uint32_t hash = DM_Hash(path);
  for (DMDatabase *database : g_registry)
    if (database->path_hash == hash && strcmp(database->path, path) == 0) return database;
  return nullptr;
}

}  // namespace

DMDatabase *GetDatabase(const char *path) {
  if (!path) path = "";
  DMDatabase *database = nullptr;
  bool created = false;
  {
    RegistryHold hold;
    database = FindRegistered(path);
    if (!database) {
      database = CreateDatabase(path);
      g_registry.push_back(database);
      created = true;
      // Taken before the registry is unlocked, so that a second thread asking
      // for the same path waits for the load instead of reading half of it.
      database->load_mutex.lock();
    }
  }
  if (created) {
    LoadDatabaseFile(database, path);
    database->load_mutex.unlock();
  } else {
    std::lock_guard<std::recursive_mutex> wait(database->load_mutex);
  }
  return database;
}

DMDatabase *GetLeaderboardsDatabase() {
  RegistryHold hold;
  DMDatabase *database = FindRegistered(kLeaderboardsPath);
  if (!database) {
    database = CreateDatabase(kLeaderboardsPath);
    g_registry.push_back(database);
  }
  return database;
}

void ReleaseDatabaseByPath(const char *path) {
  if (!path) return;
  DMDatabase *database;
  {
    RegistryHold hold;
    database = FindRegistered(path);
    if (!database) return;
    g_registry.erase(std::find(g_registry.begin(), g_registry.end(), database));
  }
  { std::lock_guard<std::recursive_mutex> wait(database->load_mutex); }
  DestroyDatabase(database);
}

void ReleaseDatabase(DMDatabase *database) {
  if (!database) return;
  {
    RegistryHold hold;
    auto found = std::find(g_registry.begin(), g_registry.end(), database);
    if (found == g_registry.end()) return;
    g_registry.erase(found);
  }
  { std::lock_guard<std::recursive_mutex> wait(database->load_mutex); }
  DestroyDatabase(database);
}

void ReleaseAllDatabases() {
  std::vector<DMDatabase *> all;
  {
    RegistryHold hold;
    all.swap(g_registry);
  }
  for (DMDatabase *database : all) {
    { std::lock_guard<std::recursive_mutex> wait(database->load_mutex); }
    DestroyDatabase(database);
  }
}

int RegisteredDatabaseCount() {
  RegistryHold hold;
  return int(g_registry.size());
}

}  // namespace DataManager

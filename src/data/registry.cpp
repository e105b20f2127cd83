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
zt_mutex_t *RegistryMutex() { return ZTThreading::CreateMutex("DATAMAN"); }

class RegistryHold : public ZTThreading::MutexHold {
 public:
  RegistryHold() : MutexHold(RegistryMutex()) {}
};

DMDatabase *FindRegistered(const char *path) {
  const uint32_t hash = DM_Hash(path);
  for (DMDatabase *database : g_registry)
    if (database->path_hash == hash && strcmp(database->path, path) == 0) return database;
  return nullptr;
}

// Under the registry lock: takes the database out of the registry. Returns
// true when the caller must destroy it now (nobody is inside its load).
bool Unregister(DMDatabase *database) {
  database->released = true;
  return database->load_users == 0;
}

}  // namespace

DMDatabase *GetDatabase(const char *path) {
  if (!path) path = "";
  for (;;) {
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
      ++database->load_users;
    }
    if (created) {
      LoadDatabaseFile(database, path);
      database->load_mutex.unlock();
    } else {
      std::lock_guard<std::recursive_mutex> wait(database->load_mutex);
    }
    bool released;
    {
      RegistryHold hold;
      --database->load_users;
      released = database->released;
      if (!released) return database;
      if (database->load_users > 0) continue;  // the last one out destroys it
    }
    DestroyDatabase(database);
  }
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
    if (!Unregister(database)) return;
  }
  DestroyDatabase(database);
}

void ReleaseDatabase(DMDatabase *database) {
  if (!database) return;
  {
    RegistryHold hold;
    auto found = std::find(g_registry.begin(), g_registry.end(), database);
    if (found == g_registry.end()) return;
    g_registry.erase(found);
    if (!Unregister(database)) return;
  }
  DestroyDatabase(database);
}

void ReleaseAllDatabases() {
  std::vector<DMDatabase *> unused;
  {
    RegistryHold hold;
    for (DMDatabase *database : g_registry)
      if (Unregister(database)) unused.push_back(database);
    g_registry.clear();
  }
  for (DMDatabase *database : unused) DestroyDatabase(database);
}

int LoadWaiterCount(const char *path) {
  RegistryHold hold;
  DMDatabase *database = path ? FindRegistered(path) : nullptr;
  return database ? database->load_users : 0;
}

int RegisteredDatabaseCount() {
  RegistryHold hold;
  return int(g_registry.size());
}

}  // namespace DataManager

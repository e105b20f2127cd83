// The data manager: databases of arrays, nodes and name/value parameters,
// read from XML (or CSV) files and shared through a process-wide registry
// under their path. All values are text.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "data/name_table.h"
#include "data/node_index.h"
#include "data/text_arena.h"

// The engine's name hash (base/name_hash.h); null gives 0.
uint32_t DM_Hash(const char *text);

struct DMDatabase;
struct DMArray;

struct DMParameter {
  char *name;   // never null
  char *value;  // may be null
  uint32_t name_hash;
  bool value_on_heap;  // set by edits; loaded values live in the database
};

// The ordered parameters of a node or an array, side by side in the
// database's arena. Loads give them the exact room the element needs, right
// after the node; edits grow them in place while they are the arena's latest
// allocation (a node being filled), and otherwise move them to a place twice
// the size. Old places stay in the arena until the database's texts go.
class DMParameterList {
 public:
  DMParameterList() = default;
  DMParameterList(const DMParameterList &) = delete;
  DMParameterList &operator=(const DMParameterList &) = delete;

  DMParameter *begin() { return items_; }
  DMParameter *end() { return items_ + size_; }
  const DMParameter *begin() const { return items_; }
  const DMParameter *end() const { return items_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == capacity_; }
  DMParameter &operator[](size_t i) { return items_[i]; }
  const DMParameter &operator[](size_t i) const { return items_[i]; }
  DMParameter &back() { return items_[size_ - 1]; }
  const DMParameter &back() const { return items_[size_ - 1]; }

  void UseStorage(DMParameter *storage, uint32_t capacity) {  // empty lists only
    items_ = storage;
    capacity_ = capacity;
  }
  void push_back(const DMParameter &p, ZTData::TextArena &arena) {
    if (size_ == capacity_) Grow(arena);
    items_[size_++] = p;
  }
  void clear() {
    items_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  void Grow(ZTData::TextArena &arena);
  DMParameter *items_ = nullptr;
  uint32_t size_ = 0, capacity_ = 0;
};

struct DMNode {
  char *id = nullptr;
  uint32_t id_hash = 0;
  bool id_on_heap = false;
  bool edited = false;  // owns heap texts that must be freed
  DMParameterList parameters;
  DMArray *array = nullptr;
  uint32_t index = 0;  // position in the array (nodes are never moved: indexes keep their addresses)
};

struct DMArray {
  char *id = nullptr;
  uint32_t id_hash = 0;
  bool id_on_heap = false;
  DMParameterList parameters;
  std::vector<DMNode *> nodes;
  DMDatabase *database = nullptr;

  // Node ids for lookups in large arrays (data/node_index.h). Built on the
  // first lookup (under index_mutex, so concurrent readers are safe) and kept
  // up to date by appends and id changes.
  ZTData::NodeIndex node_index;
  std::atomic<bool> node_index_ready{false};
  std::mutex index_mutex;
};

// Lifetime of texts: ids, names and values handed out by the queries stay
// valid until that id or value is changed by an edit, or the database loses
// its arrays (DestroyArrays, a failed XML load, release). Loaded texts may
// point into the loaded document itself, which the database keeps for as
// long as its own copies.
struct DMDatabase {
  char *path = nullptr;  // heap copy
  uint32_t path_hash = 0;
  std::vector<DMArray *> arrays;
  int write_threshold = 5;  // nodes with more parameters are written one per line
  ZTData::TextArena arena;
  ZTData::NameTable names;          // every stored parameter name, once
  std::recursive_mutex load_mutex;  // held while the registry's first load runs
  // Guarded by the registry lock: the loader and the threads waiting for its
  // load, and whether the database has left the registry. The last of them to
  // leave destroys a released database, so nobody waits on a freed mutex.
  int load_users = 0;
  bool released = false;
};

namespace DataManager {

// Registry (any thread; the registry is guarded by the named mutex "DATAMAN").
// A database released while its first load runs stays alive until the loader
// and every thread waiting for it have left; they then ask again and get the
// path's current database.
DMDatabase *GetDatabase(const char *path);
DMDatabase *GetLeaderboardsDatabase();  // "user://leaderboards-db.xml", not loaded
void ReleaseDatabaseByPath(const char *path);
void ReleaseDatabase(DMDatabase *database);
int RegisteredDatabaseCount();
int LoadWaiterCount(const char *path);  // threads inside GetDatabase for a registered path (tests)
void ReleaseAllDatabases();             // shutdown

inline constexpr char kLeaderboardsPath[] = "user://leaderboards-db.xml";

// A database outside the registry (Shader XML texts, tools, tests).
DMDatabase *CreateDatabase(const char *path);
void DestroyDatabase(DMDatabase *database);
void DestroyArrays(DMDatabase *database);

// Loading.
bool LoadDatabaseFile(DMDatabase *database, const char *path);
bool LoadDatabaseFromMemory(DMDatabase *database, const void *bytes, size_t length);
bool LoadCsvText(DMDatabase *database, const char *bytes, size_t length);  // the CSV loader after the file is read

// The retry question after a failed XML file load: gets the text
// "CANCEL_TRY_CONTINUE,Failed to load XML file '...'." and answers like the
// platform call "ShowPopup" ("TRY_AGAIN", "CONTINUE", ... or null). The
// default asks the popup service directly.
using RetryQuestion = const char *(*)(const char *request);
void SetRetryQuestion(RetryQuestion question);  // null restores the default

// Queries (no locks).
DMArray *FindArray(const DMDatabase *database, const char *id);
DMNode *FindNode(const DMArray *array, const char *id);
DMNode *GetNode(const DMArray *array, int index);
DMArray *GetArray(const DMDatabase *database, int index);
const char *GetParameter(const DMNode *node, const char *name);
const char *GetParameterName(const DMNode *node, int index);
const char *GetParameterValue(const DMNode *node, int index);
const char *GetArrayParameter(const DMArray *array, const char *name);
int ArrayCount(const DMDatabase *database);
int NodeCount(const DMArray *array);
int ParameterCount(const DMNode *node);

// Editing.
DMArray *CreateArray(DMDatabase *database, const char *id);
DMNode *CreateNode(DMArray *array, const char *id);  // id, when given, is also its "id" parameter
void SetParameter(DMNode *node, const char *name, const char *value);
void SetArrayId(DMArray *array, const char *id);
void SetArrayParameter(DMArray *array, const char *name, const char *value);

// Loaders: append without merging, texts copied into the database's arena.
// With `in_place`, the id or value is already the database's (a document it
// keeps, see TextArena::Adopt) and is stored as it is.
DMNode *AppendNode(DMArray *array, const char *id, int parameter_room, bool in_place = false);
void AppendParameter(DMNode *node, const char *name, uint32_t name_hash, const char *value, bool in_place = false);

// Reports every duplicate node id and every duplicate parameter name.
void CheckArrayDuplicates(const DMArray *array);

// Writer.
// The database as XML text. `reads_back` (when given) tells whether the
// reader gives back exactly these arrays, nodes and parameters.
std::string WriteDatabase(const DMDatabase *database, bool *reads_back = nullptr);
bool SaveDatabase(const DMDatabase *database, const char *path, bool protect);
bool SaveLeaderboardsDatabase(const DMDatabase *database, bool protect);

}  // namespace DataManager

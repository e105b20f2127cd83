// Databases, arrays and nodes: construction, queries and edits.
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "base/name_hash.h"
#include "data/data_manager.h"
#include "data/report.h"

// Tries first to lengthen the block by one entry where it lies, which keeps a node being filled
// beside its parameters; only when that fails does it move to a new block of twice the capacity.
void DMParameterList::Grow(ZTData::TextArena &arena) {
  // A node's parameters are set right after it is made, so they usually
  // extend in place, exactly as many as there are, beside the node.
  if (items_ && arena.Extend(items_, sizeof(DMParameter) * capacity_, sizeof(DMParameter) * (capacity_ + 1))) {
    ++capacity_;
    return;
  }
  // An empty list starts at one entry and then doubles: 1, 2, 4, 8. The used entries are copied
  // across and the old block is left in the arena.
  const uint32_t capacity = capacity_ ? capacity_ * 2 : 1;
  auto *items = static_cast<DMParameter *>(arena.Allocate(sizeof(DMParameter) * capacity, alignof(DMParameter)));
  if (size_) memcpy(items, items_, sizeof(DMParameter) * size_);
  items_ = items;  // the old place stays in the arena until the database goes
  capacity_ = capacity;
}

// The hash runs over the bytes before the terminator, so it matches ZTBase::NameHash(text,
// strlen(text)).
uint32_t DM_Hash(const char *text) { return text ? ZTBase::NameHash(text, strlen(text)) : 0; }

namespace DataManager {
namespace {

// Arrays with fewer nodes are searched directly.
constexpr size_t kIndexedArraySize = 32;

// The copy includes the terminator. It returns null for a null text or when malloc fails.
char *HeapCopy(const char *text) {
  if (!text) return nullptr;
  const size_t n = strlen(text) + 1;
  char *copy = static_cast<char *>(malloc(n));
  if (copy) memcpy(copy, text, n);
  return copy;
}

// The new text is copied before the old one is freed, so this still works when `text` points into
// `field` itself. Only heap texts are freed; arena texts are left in place. A null text, or a
// failed copy, leaves the field null with `on_heap` false.
void ReplaceText(char *&field, bool &on_heap, const char *text) {
  char *copy = HeapCopy(text);
  if (on_heap) free(field);
  field = copy;
  on_heap = copy != nullptr;
}

// Names live in the database's name table and unedited values live in the arena, so only values
// marked as on the heap are freed. clear drops the storage pointer, but the storage stays in the
// arena.
void FreeParameters(DMParameterList &parameters) {
  for (DMParameter &p : parameters)
    if (p.value_on_heap) free(p.value);
  parameters.clear();
}

// Nodes are built with placement new in the arena, so they are never deleted. Their memory goes
// with the arena's Clear, and an edited node only has its heap texts freed and its destructor run.
void DestroyNode(DMNode *node) {
  if (!node->edited) return;  // everything it holds lives in the arena
  FreeParameters(node->parameters);
  if (node->id_on_heap) free(node->id);
  node->~DMNode();
}

// Arrays, unlike nodes, come from new in CreateArray, so each one is deleted here.
void DestroyArray(DMArray *array) {
  for (DMNode *node : array->nodes) DestroyNode(node);
  FreeParameters(array->parameters);
  if (array->id_on_heap) free(array->id);
  delete array;
}

// The hash is compared first, so strcmp runs only for names of equal hash.
DMParameter *FindParameter(DMParameterList &parameters, const char *name, uint32_t hash) {
  for (DMParameter &p : parameters)
    if (p.name_hash == hash && strcmp(p.name, name) == 0) return &p;
  return nullptr;
}

// Sets an existing parameter or appends one (the shared rule of SetParameter
// and SetArrayParameter).
void SetInList(DMDatabase *database, DMParameterList &parameters, const char *name, const char *value) {
  const uint32_t hash = DM_Hash(name);
  if (DMParameter *p = FindParameter(parameters, name, hash)) {
    // A null value leaves an existing parameter's value as it is. A new parameter takes the null
    // value as given.
    if (value) ReplaceText(p->value, p->value_on_heap, value);
    return;
  }
  // Each name is stored once per database through the name table, and parameters share that copy.
  // Only the value goes to the heap.
  DMParameter p{const_cast<char *>(database->names.Intern(database->arena, name, hash)), nullptr, hash, false};
  ReplaceText(p.value, p.value_on_heap, value);
  parameters.push_back(p, database->arena);
}

// FindNode checks the flag without the lock, so the flag is checked again here and only one thread
// builds the index. The release store pairs with the acquire loads, so a reader that sees true
// also sees the finished index.
void BuildNodeIndex(const DMArray *array) {
  DMArray *a = const_cast<DMArray *>(array);
  std::lock_guard<std::mutex> hold(a->index_mutex);
  if (a->node_index_ready.load(std::memory_order_acquire)) return;
  a->node_index.Build(a->nodes);
  a->node_index_ready.store(true, std::memory_order_release);
}

}  // namespace

// A null path becomes an empty heap string, so `path` is never null.
DMDatabase *CreateDatabase(const char *path) {
  DMDatabase *database = new DMDatabase;
  database->path = HeapCopy(path ? path : "");
  database->path_hash = DM_Hash(database->path);
  return database;
}

// The arrays are freed before the arena is cleared, because nodes and parameter lists live in the
// arena. After this call, every text taken from the arena is invalid.
void DestroyArrays(DMDatabase *database) {
  if (!database) return;
  for (DMArray *array : database->arrays) DestroyArray(array);
  database->arrays.clear();
  database->names.Clear();
  database->arena.Clear();
}

void DestroyDatabase(DMDatabase *database) {
  if (!database) return;
  DestroyArrays(database);
  free(database->path);
  delete database;
}

// A linear scan that skips arrays without an id and returns the first match.
DMArray *FindArray(const DMDatabase *database, const char *id) {
  if (!database || !id) return nullptr;
  for (DMArray *array : database->arrays)
    if (array->id && strcmp(array->id, id) == 0) return array;
  return nullptr;
}

DMNode *FindNode(const DMArray *array, const char *id) {
  if (!array || !id) return nullptr;
  const size_t length = strlen(id);
  const uint32_t hash = ZTBase::NameHash(id, length);
  // With 31 nodes the list is scanned; from 32 nodes on, the index is used and is built on the
  // first such lookup.
  if (array->nodes.size() >= kIndexedArraySize) {
    if (!array->node_index_ready.load(std::memory_order_acquire)) BuildNodeIndex(array);
    return array->node_index.Find(id, length, hash);
  }
  for (size_t i = 0; i < array->nodes.size(); ++i) {
    DMNode *node = array->nodes[i];
    // A node without an id keeps hash 0, and the null check keeps strcmp off it.
    if (node->id_hash == hash && node->id && strcmp(node->id, id) == 0) return node;
  }
  return nullptr;
}

DMNode *GetNode(const DMArray *array, int index) {
  if (!array || index < 0 || size_t(index) >= array->nodes.size()) return nullptr;
  return array->nodes[size_t(index)];
}

DMArray *GetArray(const DMDatabase *database, int index) {
  if (!database || index < 0 || size_t(index) >= database->arrays.size()) return nullptr;
  return database->arrays[size_t(index)];
}

const char *GetParameter(const DMNode *node, const char *name) {
  if (!node || !name) return nullptr;
  const uint32_t hash = DM_Hash(name);
  for (const DMParameter &p : node->parameters)
    if (p.name_hash == hash && strcmp(p.name, name) == 0) return p.value;
  return nullptr;
}

const char *GetParameterName(const DMNode *node, int index) {
  if (!node || index < 0 || size_t(index) >= node->parameters.size()) return nullptr;
  return node->parameters[size_t(index)].name;
}

const char *GetParameterValue(const DMNode *node, int index) {
  if (!node || index < 0 || size_t(index) >= node->parameters.size()) return nullptr;
  return node->parameters[size_t(index)].value;
}

const char *GetArrayParameter(const DMArray *array, const char *name) {
  if (!array || !name) return nullptr;
  const uint32_t hash = DM_Hash(name);
  for (const DMParameter &p : array->parameters)
    if (p.name_hash == hash && strcmp(p.name, name) == 0) return p.value;
  return nullptr;
}

int ArrayCount(const DMDatabase *database) { return database ? int(database->arrays.size()) : 0; }
int NodeCount(const DMArray *array) { return array ? int(array->nodes.size()) : 0; }
int ParameterCount(const DMNode *node) { return node ? int(node->parameters.size()) : 0; }

DMArray *CreateArray(DMDatabase *database, const char *id) {
  if (!database) return nullptr;
  DMArray *array = new DMArray;
  array->database = database;
  SetArrayId(array, id);
  database->arrays.push_back(array);
  return array;
}

// `array` must not be null. With `parameter_room` set to 3, three entries are reserved right after
// the node, so a loader's three AppendParameter calls never grow the list.
DMNode *AppendNode(DMArray *array, const char *id, int parameter_room, bool in_place) {
  DMDatabase *database = array->database;
  DMNode *node = new (database->arena.Allocate(sizeof(DMNode), alignof(DMNode))) DMNode;
  node->array = array;
  node->index = uint32_t(array->nodes.size());
  if (id) {
    node->id = in_place ? const_cast<char *>(id) : database->arena.Copy(id);
    node->id_hash = DM_Hash(id);
  }
  if (parameter_room > 0)
    node->parameters.UseStorage(static_cast<DMParameter *>(database->arena.Allocate(
                                    sizeof(DMParameter) * size_t(parameter_room), alignof(DMParameter))),
                                uint32_t(parameter_room));
  array->nodes.push_back(node);
  // The index is updated only once it exists; otherwise a later build reads the whole node list.
  if (node->id && array->node_index_ready.load(std::memory_order_relaxed)) array->node_index.Insert(node, array->nodes);
  return node;
}

void AppendParameter(DMNode *node, const char *name, uint32_t name_hash, const char *value, bool in_place) {
  ZTData::TextArena &arena = node->array->database->arena;
  // The name is stored as given and `name_hash` is not recomputed. It must equal DM_Hash(name), or
  // lookups miss the parameter.
  char *kept = in_place ? const_cast<char *>(value) : arena.Copy(value);
  node->parameters.push_back(DMParameter{const_cast<char *>(name), kept, name_hash, false}, arena);
}

DMNode *CreateNode(DMArray *array, const char *id) {
  if (!array) return nullptr;
  // The node is added without an id, and SetParameter then gives it the id, so the id lives on the
  // heap and the node counts as edited.
  DMNode *node = AppendNode(array, nullptr, 0);
  if (id) SetParameter(node, "id", id);
  return node;
}

void SetParameter(DMNode *node, const char *name, const char *value) {
  if (!node || !name) return;
  // Marks the node so that DestroyNode frees its heap texts.
  node->edited = true;
  if (strcmp(name, "id") == 0) {
    DMArray *array = node->array;
    const bool indexed = array->node_index_ready.load(std::memory_order_relaxed);
    // The index entry is removed under the old id and inserted under the new one. A null value
    // leaves the node with no id and out of the index.
    if (indexed && node->id) array->node_index.Remove(node, array->nodes);
    ReplaceText(node->id, node->id_on_heap, value);
    node->id_hash = DM_Hash(node->id);
    if (indexed && node->id) array->node_index.Insert(node, array->nodes);
  }
  SetInList(node->array->database, node->parameters, name, value);
}

void SetArrayId(DMArray *array, const char *id) {
  if (!array) return;
  ReplaceText(array->id, array->id_on_heap, id);
  array->id_hash = DM_Hash(array->id);
}

void SetArrayParameter(DMArray *array, const char *name, const char *value) {
  if (!array || !name) return;
  // An array's id is held in its id field and never in its parameter list.
  if (strcmp(name, "id") == 0) {
    SetArrayId(array, value);
    return;
  }
  SetInList(array->database, array->parameters, name, value);
}

// Node indexes are grouped by id hash, so only nodes of equal hash are compared, and `j > i`
// reports each pair once. For example, equal ids at 0, 2 and 5 give three reports: (0,2), (0,5)
// and (2,5). Parameters are compared pair by pair within each node.
void CheckArrayDuplicates(const DMArray *array) {
  if (!array) return;
  const char *array_id = array->id ? array->id : "null";
  const auto &nodes = array->nodes;
  // Every pair (i, j), i < j, in that order; only nodes of equal hash are compared.
  std::unordered_map<uint32_t, std::vector<uint32_t>> by_hash;
  for (uint32_t i = 0; i < nodes.size(); ++i)
    if (nodes[i]->id) by_hash[nodes[i]->id_hash].push_back(i);
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i]->id) continue;
    const std::vector<uint32_t> &same = by_hash[nodes[i]->id_hash];
    if (same.size() < 2) continue;
    for (uint32_t j : same)
      if (j > i && strcmp(nodes[j]->id, nodes[i]->id) == 0)
        ZTData::Report("Array '%s' contains two nodes with id '%s'.", array_id, nodes[i]->id);
  }
  for (const DMNode *node : nodes) {
    const auto &ps = node->parameters;
    for (size_t i = 0; i < ps.size(); ++i)
      for (size_t j = i + 1; j < ps.size(); ++j)
        if (ps[i].name_hash == ps[j].name_hash && strcmp(ps[i].name, ps[j].name) == 0)
          ZTData::Report("Node '%s' contains duplicate parameters with id '%s'.", node->id ? node->id : "null",
                         ps[i].name);
  }
}

}  // namespace DataManager

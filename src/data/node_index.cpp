// Building and changing the node index of an array.
#include "data/node_index.h"

#include "data/data_manager.h"

namespace ZTData {
namespace {

// Room for twice the nodes, so a rebuilt table takes as many appends again
// before it grows.
size_t Capacity(size_t nodes) {
  size_t capacity = 64;
  while (capacity < nodes * 2) capacity *= 2;
  return capacity;
}

size_t EntryUnits(size_t id_length) { return 1 + (id_length + 1 + 7) / 8; }

}  // namespace

void NodeIndex::Build(const std::vector<DMNode *> &nodes) { Rebuild(nodes, Capacity(nodes.size())); }

void NodeIndex::Rebuild(const std::vector<DMNode *> &nodes, size_t capacity) {
  slots_.assign(capacity, Slot{0, kEmpty});
  store_.assign(1, 0);
  size_t units = 1;
  for (const DMNode *node : nodes)
    if (node->id) units += EntryUnits(strlen(node->id));
  store_.reserve(units);
  used_ = 0;
  garbage_ = 0;
  for (DMNode *node : nodes)
    if (node->id) Place(node);
}

uint32_t NodeIndex::AddEntry(const DMNode *node) {
  const size_t length = strlen(node->id);
  const size_t at = store_.size();
  store_.resize(at + EntryUnits(length), 0);  // the zeros end the id
  memcpy(&store_[at], &node, sizeof node);
  memcpy(&store_[at + 1], node->id, length);
  return uint32_t(at);
}

void NodeIndex::Place(DMNode *node) {
  const size_t mask = slots_.size() - 1;
  Slot *free_slot = nullptr;
  for (size_t i = FirstSlot(node->id_hash, mask);; i = (i + 1) & mask) {
    Slot &slot = slots_[i];
    if (slot.entry == kEmpty) {
      if (!free_slot) {
        free_slot = &slot;
        ++used_;
      }
      break;
    }
    if (slot.entry == kRemoved) {
      if (!free_slot) free_slot = &slot;
      continue;
    }
    if (slot.hash == node->id_hash && strcmp(EntryId(slot.entry), node->id) == 0) {
      // Same id: the entry stays, and names whichever node comes first.
      if (EntryNode(slot.entry)->index > node->index) SetEntryNode(slot.entry, node);
      return;
    }
  }
  *free_slot = Slot{node->id_hash, AddEntry(node)};
}

void NodeIndex::Insert(DMNode *node, const std::vector<DMNode *> &nodes) {
  // At most three quarters of the slots used (removed marks count), so
  // probes end, and at most as many dropped entries in the store as live
  // ones, so renaming does not grow it without end. The node is in the array
  // already, so a rebuild indexes it too.
  const bool full = (used_ + 1) * 4 > slots_.size() * 3;
  if (full || garbage_ * 2 > store_.size()) {
    Rebuild(nodes, full ? Capacity(nodes.size()) : slots_.size());
    return;
  }
  Place(node);
}

void NodeIndex::Remove(DMNode *node, const std::vector<DMNode *> &nodes) {
  const size_t mask = slots_.size() - 1;
  for (size_t i = FirstSlot(node->id_hash, mask); slots_[i].entry != kEmpty; i = (i + 1) & mask) {
    Slot &slot = slots_[i];
    if (slot.entry == kRemoved || EntryNode(slot.entry) != node) continue;
    // The entry's id is the node's: a later node with the same id takes it over.
    for (size_t next = node->index + 1; next < nodes.size(); ++next) {
      DMNode *other = nodes[next];
      if (other->id && other->id_hash == node->id_hash && strcmp(other->id, node->id) == 0) {
        SetEntryNode(slot.entry, other);
        return;
      }
    }
    garbage_ += EntryUnits(strlen(node->id));
    slot = Slot{0, kRemoved};
    return;
  }
}

}  // namespace ZTData

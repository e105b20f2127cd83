// The node ids of one large array, for FindNode: an open-addressing table of
// 8-byte slots (the id's hash and where its entry is) over one contiguous
// store of entries (the node's address, then the id's bytes). A lookup reads
// one slot and, when the hash matches, one entry, so for 100,000 nodes the
// whole index is about 4.4 MB (2 MB of slots, 2.4 MB of entries) where slots
// holding the ids themselves would take 8 MB, and the part a game looks up
// stays in the caches and the TLB.
//
// The index keeps the first node with each id. It holds node addresses,
// which programs hold too: a node is placed once in its database's arena and
// never moved, and stays there until the database loses its arrays (which
// drops the index with them). Ids are copied into the store, so a node's id
// text may be replaced or live anywhere.
//
// Threads: Find may run on any number of threads while nothing changes the
// array; Build, Insert and Remove need the array to themselves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct DMNode;

namespace ZTData {

class NodeIndex {
 public:
  // Indexes every node with an id; `nodes` is the array's nodes in order.
  void Build(const std::vector<DMNode *> &nodes);
  // Adds a node whose id was just set or that was just appended (it is in
  // `nodes` already); it replaces the entry of a later node with its id.
  void Insert(DMNode *node, const std::vector<DMNode *> &nodes);
  // Takes a node's id out before the id changes: the next node with the same
  // id, if any, takes its place.
  void Remove(DMNode *node, const std::vector<DMNode *> &nodes);

  // The first node whose id is `id` (`length` bytes, hash `hash`), or null.
  DMNode *Find(const char *id, size_t length, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = FirstSlot(hash, mask); slots_[i].entry != kEmpty; i = (i + 1) & mask) {
      const Slot &slot = slots_[i];
      if (slot.hash == hash && slot.entry != kRemoved && Holds(EntryId(slot.entry), id, length))
        return EntryNode(slot.entry);
    }
    return nullptr;
  }

 private:
  // `entry` is the entry's position in the store in 8-byte units; the store
  // starts with one unused unit so that 0 can mean an empty slot.
  struct Slot {
    uint32_t hash;
    uint32_t entry;
  };
  static constexpr uint32_t kEmpty = 0, kRemoved = UINT32_MAX;

  // The first slot to probe. Name hashes of ids that differ in their last
  // characters lie close together, so they are spread over the table first;
  // with linear probing they would otherwise form long runs.
  static size_t FirstSlot(uint32_t hash, size_t mask) {
    const uint32_t x = hash * 0x9E3779B1u;
    return (x ^ (x >> 15)) & mask;
  }
  // Whether the stored id `text` is exactly the `length` bytes of `id`. Ids
  // are short, so this compares in place, a word at a time with overlapping
  // reads inside both texts, rather than calling out for each candidate. The
  // stored id is zero-padded to whole units: a shorter one differs (at its
  // end) within the units read so far, so no read leaves its entry.
  static bool Holds(const char *text, const char *id, size_t length) {
    if (length >= 8) {
      for (size_t i = 0; i + 8 <= length; i += 8)
        if (Word<uint64_t>(text + i) != Word<uint64_t>(id + i)) return false;
      if (Word<uint64_t>(text + length - 8) != Word<uint64_t>(id + length - 8)) return false;
    } else if (length >= 4) {
      if (Word<uint32_t>(text) != Word<uint32_t>(id) ||
          Word<uint32_t>(text + length - 4) != Word<uint32_t>(id + length - 4))
        return false;
    } else {
      for (size_t i = 0; i < length; ++i)
        if (text[i] != id[i]) return false;
    }
    return text[length] == 0;
  }
  template <typename T>
  static T Word(const char *at) {
    T word;
    memcpy(&word, at, sizeof word);
    return word;
  }
  const char *EntryId(uint32_t entry) const { return reinterpret_cast<const char *>(&store_[entry + 1]); }
  DMNode *EntryNode(uint32_t entry) const {
    DMNode *node;
    memcpy(&node, &store_[entry], sizeof node);
    return node;
  }
  void SetEntryNode(uint32_t entry, DMNode *node) { memcpy(&store_[entry], &node, sizeof node); }

  void Rebuild(const std::vector<DMNode *> &nodes, size_t capacity);
  void Place(DMNode *node);
  // Entry positions are 32-bit: the store holds up to 32 GB of ids.
  uint32_t AddEntry(const DMNode *node);

  std::vector<Slot> slots_;
  std::vector<uint64_t> store_;
  size_t used_ = 0;     // slots holding an entry or a removed mark
  size_t garbage_ = 0;  // units of the store whose entries were removed
};

}  // namespace ZTData

// The parameter names of one database, each stored once: a database repeats
// a few names on every node, so one shared copy per name keeps them few and
// hot in the cache for lookups. Names live in the database's arena and are
// forgotten together with it.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/text_arena.h"

namespace ZTData {

class NameTable {
 public:
  // The database's copy of `name`, whose hash is `hash`.
  const char *Intern(TextArena &arena, const char *name, uint32_t hash) {
    if (slots_.empty()) slots_.resize(kFirstSize);
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot &slot = slots_[i];
      if (!slot.name) {
        if ((count_ + 1) * 4 > slots_.size() * 3) {
          Grow();
          return Intern(arena, name, hash);
        }
        slot.name = arena.Copy(name);
        slot.hash = hash;
        ++count_;
        return slot.name;
      }
      if (slot.hash == hash && strcmp(slot.name, name) == 0) return slot.name;
    }
  }

  void Clear() {
    std::vector<Slot>().swap(slots_);
    count_ = 0;
  }

 private:
  struct Slot {
    const char *name = nullptr;
    uint32_t hash = 0;
  };
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot &s : old) {
      if (!s.name) continue;
      size_t i = s.hash & mask;
      while (slots_[i].name) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  static constexpr size_t kFirstSize = 64;
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace ZTData

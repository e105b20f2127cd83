// Bump allocation for the texts and nodes of one database: a load makes
// hundreds of thousands of small copies that all live exactly as long as the
// database, so they come from a few large blocks freed together.
#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ZTData {

class TextArena {
 public:
  TextArena() = default;
  ~TextArena() { Clear(); }
  TextArena(const TextArena &) = delete;
  TextArena &operator=(const TextArena &) = delete;

  void *Allocate(size_t size, size_t align = alignof(std::max_align_t)) {
    size_t start = (used_ + align - 1) & ~(align - 1);
    if (!current_ || start + size > capacity_) {
      NewBlock(size + align);
      start = (used_ + align - 1) & ~(align - 1);
    }
    used_ = start + size;
    return current_ + start;
  }

  // Grows the most recent allocation in place when its block has room, so a
  // list appended to right after it was placed stays in one piece.
  bool Extend(void *allocation, size_t old_size, size_t new_size) {
    char *at = static_cast<char *>(allocation);
    if (!current_ || at + old_size != current_ + used_) return false;
    if (size_t(at - current_) + new_size > capacity_) return false;
    used_ = size_t(at - current_) + new_size;
    return true;
  }

  char *Copy(const char *text, size_t length) {
    char *copy = static_cast<char *>(Allocate(length + 1, 1));
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
  }
  char *Copy(const char *text) { return text ? Copy(text, strlen(text)) : nullptr; }

  // Takes a whole loaded document whose texts the database points into; it
  // lives as long as the arena's own blocks. The string object stays where
  // it is, so pointers into it stay valid.
  void Adopt(std::unique_ptr<std::string> text) {
    if (text) adopted_.push_back(std::move(text));
  }

  void Clear() {
    for (char *block : blocks_) delete[] block;
    blocks_.clear();
    adopted_.clear();
    current_ = nullptr;
    used_ = capacity_ = 0;
  }

 private:
  // Blocks start small (most databases are a few kilobytes) and double up
  // to a fixed size.
  void NewBlock(size_t at_least) {
    next_block_ = blocks_.empty() ? kFirstBlockSize : next_block_ < kBlockSize ? next_block_ * 2 : kBlockSize;
    capacity_ = at_least > next_block_ ? at_least : next_block_;
    current_ = new char[capacity_];
    blocks_.push_back(current_);
    used_ = 0;
  }

  static constexpr size_t kFirstBlockSize = 4 * 1024;
  static constexpr size_t kBlockSize = 256 * 1024;
  size_t next_block_ = 0;
  std::vector<char *> blocks_;
  std::vector<std::unique_ptr<std::string>> adopted_;
  char *current_ = nullptr;
  size_t used_ = 0, capacity_ = 0;
};

}  // namespace ZTData

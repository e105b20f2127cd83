// The developer tools over every resource table: hot reload of changed
// files and the memory listing. Each table joins by registering a kind that
// lists its records, refreshes its estimates and reloads one record.
//
//   ZTCore::RegisterResourceKind(kind);   // once per table, at start-up
//   ZTCore::ReloadChangedResources();     // "Cache" "ReloadResources"
//   ZTCore::ListResourceUsage();          // "ListResourceUsage"
//
// - Generated resources (names starting with "!") are never reloaded.
// - In developer mode a record reloads when its file's size or modification
//   time differs from the load; otherwise every record with a file reloads.
// - A record whose file is gone is skipped with a warning; a reload that
//   fails keeps the loaded resource.
// Threads: main only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ZTCore {

enum class ResourceSection { Bitmaps, Sounds, Fonts };

// The size and modification time of a file; size -1 when it was not found.
struct FileStamp {
  int64_t size = -1;
  uint32_t modified = 0;
  bool operator==(const FileStamp &other) const { return size == other.size && modified == other.modified; }
};

struct ResourceRecord {
  int index = 0;
  std::string name;
  int reference_count = 0;
  bool has_system_memory = true;  // false: the resource lives on the GPU only
  double system_bytes = 0;
  double gpu_bytes = 0;
  int width = 0, height = 0;  // bitmaps: the image
  int texture_width = 0, texture_height = 0;
  bool streamed_music = false;  // sounds decoded while they play: not counted
  // For reloading: the file it was loaded from ("" for none) and its stamp then.
  std::string source;
  FileStamp loaded_stamp;
  bool loaded = false;
};

struct ResourceKind {
  ResourceSection section;
  const char *singular;  // "bitmap", "sound", "font"
  std::vector<ResourceRecord> (*list)();
  void (*refresh_estimates)();              // may be null
  bool (*reload)(const std::string &name);  // false: the loaded resource stays
  double (*state_bytes)();                  // the table's own size
};

void RegisterResourceKind(const ResourceKind &kind);
void RegisterSoundResources();  // the sound table's kind
void ClearResourceKinds();      // tests

// The stamp of a file (virtual or native path) now.
FileStamp StampOf(const std::string &path);

// Answers the number of resources reloaded over every kind.
int ReloadChangedResources();
void RefreshResourceEstimates();
void ListResourceUsage();

}  // namespace ZTCore

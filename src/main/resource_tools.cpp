/*
 * Keeps one registered ResourceKind per resource section and runs the developer tools across them.
 * Those tools reload records whose files changed, refresh size estimates and log memory use with a
 * list of the largest records. Each kind supplies function pointers; this code only calls them and
 * reads the ResourceRecord values their list function returns. Registering a kind for a section
 * that already has one replaces it, so each per-section loop below meets at most one kind. All
 * state lives in g_kinds, which only RegisterResourceKind and ClearResourceKinds change.
 */
#include "main/resource_tools.h"

#include <algorithm>

#include "diagnostics/log.h"
#include "filesystem/file_system.h"
#include "threading/clock.h"

namespace ZTCore {
namespace {

// At most one entry per section, in registration order, which none of the walks below depend on.
std::vector<ResourceKind> g_kinds;

constexpr int kTopHogs = 10;
constexpr double kKB = 1024.0, kMB = 1024.0 * 1024.0;

// Nanoseconds divided down to whole milliseconds; used only to time a reload pass.
int64_t NowMilliseconds() { return ZTThreading::MonotonicNanoseconds() / 1000000; }

const char *SectionTitle(ResourceSection section) {
  switch (section) {
    case ResourceSection::Bitmaps: return "\nBitmaps:";
    case ResourceSection::Sounds: return "\nSounds:";
    // Fonts falls to the default, as the enum has only three members; the two switches below do
    // the same.
    default: return "\nFonts:";
  }
}

const char *HogKind(ResourceSection section) {
  switch (section) {
    case ResourceSection::Bitmaps: return "GFX";
    case ResourceSection::Sounds: return "SND";
    default: return "FNT";
  }
}

// What a record costs: streamed music is not counted.
double Bytes(const ResourceRecord &r) {
  if (r.streamed_music) return 0;
  // A GPU-only record counts its GPU bytes alone; system 2048 plus GPU 4096 gives 6144 bytes,
  // logged as 6.0KB.
  return (r.has_system_memory ? r.system_bytes : 0) + r.gpu_bytes;
}

void LogRecord(ResourceSection section, const ResourceRecord &r) {
  const char *name = r.name.c_str();
  switch (section) {
    case ResourceSection::Bitmaps:
      // %.3d pads the index to at least three digits, so index 7 prints as #007.
      if (r.has_system_memory)
        ZT_LOG(ZT_LOG_SYSTEM, "Bitmap #%.3d %dx%d '%s' refc=%d sysmem=%.1fKB gpumem=%.1fKB texture=%dx%d", r.index,
               r.width, r.height, name, r.reference_count, r.system_bytes / kKB, r.gpu_bytes / kKB, r.texture_width,
               r.texture_height);
      else
        ZT_LOG(ZT_LOG_SYSTEM, "Bitmap #%.3d %dx%d '%s' refc=%d gpumem=%.1fKB  texture=%dx%d", r.index, r.width,
               r.height, name, r.reference_count, r.gpu_bytes / kKB, r.texture_width, r.texture_height);
      break;
    case ResourceSection::Sounds:
      if (r.streamed_music)
        ZT_LOG(ZT_LOG_SYSTEM, "Assuming Sound #%.3d '%s' is music and not counting its memory", r.index, name);
      else
        ZT_LOG(ZT_LOG_SYSTEM, "Sound #%.3d '%s' refc=%d sysmem=%.1fKB", r.index, name, r.reference_count,
               r.system_bytes / kKB);
      break;
    case ResourceSection::Fonts:
      if (r.has_system_memory)
        ZT_LOG(ZT_LOG_SYSTEM, "Font #%.3d '%s' refc=%d sysmem=%.1fKB gpumem=%.1fKB", r.index, name, r.reference_count,
               r.system_bytes / kKB, r.gpu_bytes / kKB);
      else
        ZT_LOG(ZT_LOG_SYSTEM, "Font #%.3d '%s' refc=%d gpumem=%.1fKB", r.index, name, r.reference_count,
               r.gpu_bytes / kKB);
      break;
  }
}

void LogReloadCount(ResourceSection section, int count, int64_t msecs) {
  switch (section) {
    case ResourceSection::Bitmaps:
      ZT_LOG(ZT_LOG_SYSTEM, "Reloaded %d changed bitmaps in %d msecs.", count, int(msecs));
      break;
    case ResourceSection::Fonts:
      ZT_LOG(ZT_LOG_SYSTEM, "Reloading %d changed fonts in %d msecs.", count, int(msecs));
      break;
    case ResourceSection::Sounds:
      ZT_LOG(ZT_LOG_SYSTEM, "Reloading %d changed sound in %d msecs.", count, int(msecs));
      break;
  }
}

const char *ReloadingFormat(ResourceSection section) {
  switch (section) {
    case ResourceSection::Bitmaps: return "Reloading bitmap '%s'...";
    case ResourceSection::Sounds: return "Reloading sound '%s'...";
    default: return "Reloading font '%s'...";
  }
}

// Counts only reloads that the kind's reload function reports as successful, while the logged time
// also covers skipped, missing and failed records.
int ReloadKind(const ResourceKind &kind, bool developer_mode) {
  const int64_t start = NowMilliseconds();
  int count = 0;
  // list() returns a vector by value, so a reload that changes the table does not change the
  // sequence being walked.
  for (const ResourceRecord &r : kind.list()) {
    // Generated resources have no file to come back from.
    if (!r.loaded || r.source.empty() || r.name.empty() || r.name[0] == '!') continue;
    const FileStamp now = StampOf(r.source);
    // A size of -1 is StampOf's sign that the file's information could not be read.
    if (now.size < 0) {
      ZT_LOG(ZT_LOG_WARNING, "Not reloading %s '%s': its file '%s' is gone.", kind.singular, r.name.c_str(),
             r.source.c_str());
      continue;
    }
    // Size alone misses an edit that keeps the dimensions of an uncompressed
    // image or sound; the modification time catches it.
    if (developer_mode && now == r.loaded_stamp) continue;
    ZT_LOG(ZT_LOG_SYSTEM, ReloadingFormat(kind.section), r.name.c_str());
    if (kind.reload(r.name))
      ++count;
    else
      ZT_LOG(ZT_LOG_WARNING, "Reloading %s '%s' failed: the loaded one stays.", kind.singular, r.name.c_str());
  }
  // Logged once per kind even when nothing reloaded, with a count of 0.
  LogReloadCount(kind.section, count, NowMilliseconds() - start);
  return count;
}

}  // namespace

void RegisterResourceKind(const ResourceKind &kind) {
  // A kind for a section already registered overwrites that entry in place and keeps its position.
  for (ResourceKind &existing : g_kinds)
    if (existing.section == kind.section) {
      existing = kind;
      return;
    }
  g_kinds.push_back(kind);
}

void ClearResourceKinds() { g_kinds.clear(); }

FileStamp StampOf(const std::string &path) {
  FileStamp stamp;
  zt_file_info_t info{};
  // When the lookup fails the stamp keeps its defaults, size -1 and time 0.
  if (ZTFileSystem::GetFileInfo(path.c_str(), &info)) {
    stamp.size = info.size;
    stamp.modified = info.modification_time;
  }
  return stamp;
}

int ReloadChangedResources() {
  // Read once, so every kind in this pass uses the same rule.
  const bool developer_mode = ZTLog::IsDeveloperMode();
  int total = 0;
  // Bitmaps, then fonts, then sounds, whatever order the tables joined in.
  for (ResourceSection section : {ResourceSection::Bitmaps, ResourceSection::Fonts, ResourceSection::Sounds})
    for (const ResourceKind &kind : g_kinds)
      if (kind.section == section) total += ReloadKind(kind, developer_mode);
  return total;
}

void RefreshResourceEstimates() {
  for (const ResourceKind &kind : g_kinds)
    if (kind.refresh_estimates) kind.refresh_estimates();
}

void ListResourceUsage() {
  struct Hog {
    ResourceSection section;
    ResourceRecord record;
    double bytes;
  };
  std::vector<Hog> hogs;
  // Indexed by int(section), Bitmaps 0, Sounds 1 and Fonts 2, which the three section total lines
  // below depend on.
  double totals[3] = {0, 0, 0};
  double state_bytes = 0;
  ZT_LOG(ZT_LOG_SYSTEM, "Listing Resource Usage.");
  for (ResourceSection section : {ResourceSection::Bitmaps, ResourceSection::Sounds, ResourceSection::Fonts}) {
    ZT_LOG(ZT_LOG_SYSTEM, "%s", SectionTitle(section));
    for (const ResourceKind &kind : g_kinds) {
      if (kind.section != section) continue;
      // Table sizes are summed over the kinds; a kind without this function adds nothing.
      if (kind.state_bytes) state_bytes += kind.state_bytes();
      for (const ResourceRecord &r : kind.list()) {
        LogRecord(section, r);
        const double bytes = Bytes(r);
        totals[int(section)] += bytes;
        // Zero-cost records, such as streamed music, never enter the hog list.
        if (bytes > 0) hogs.push_back({section, r, bytes});
      }
    }
  }
  ZT_LOG(ZT_LOG_SYSTEM, "Total %.1fMB allocated for bitmaps in (system+gpu) memory.", totals[0] / kMB);
  ZT_LOG(ZT_LOG_SYSTEM, "Total %.1fMB allocated for sounds in system memory.", totals[1] / kMB);
  ZT_LOG(ZT_LOG_SYSTEM, "Total %.1fMB allocated for fonts in (system+gpu) memory.", totals[2] / kMB);
  // The grand total is given in KB, while the section totals above are in MB.
  ZT_LOG(ZT_LOG_SYSTEM, "Total %.1fKB allocated for all resources.", (totals[0] + totals[1] + totals[2]) / kKB);
  ZT_LOG(ZT_LOG_SYSTEM, "ZENTA state size is %.1fKB.", state_bytes / kKB);
  // Largest first; equal sizes keep the listing's order.
  std::stable_sort(hogs.begin(), hogs.end(), [](const Hog &a, const Hog &b) { return a.bytes > b.bytes; });
  // At most kTopHogs entries are kept; with 4 costed records the heading reads TOP4.
  if (hogs.size() > size_t(kTopHogs)) hogs.resize(kTopHogs);
  ZT_LOG(ZT_LOG_SYSTEM, "TOP%d Memory Hogs", int(hogs.size()));
  for (const Hog &h : hogs) {
    const ResourceRecord &r = h.record;
    // Only bitmaps print their dimensions in the hog list.
    if (h.section == ResourceSection::Bitmaps)
      ZT_LOG(ZT_LOG_SYSTEM, "#%.3d %s %.1fMB %dx%d %s", r.index, HogKind(h.section), h.bytes / kMB, r.width, r.height,
             r.name.c_str());
    else
      ZT_LOG(ZT_LOG_SYSTEM, "#%.3d %s %.1fMB %s", r.index, HogKind(h.section), h.bytes / kMB, r.name.c_str());
  }
}

}  // namespace ZTCore

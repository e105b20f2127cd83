/*
 * Finds a bitmap's entry in the manifest databases and copies its logical size and pack mode onto
 * the bitmap. FindManifestEntry searches the databases in the order ZTFileSystem::Manifests()
 * lists them and stops at the first matching node. ApplyManifest calls it, may run
 * ValidateManifestEntry in developer mode, and then overwrites only the fields the entry actually
 * gives. The check can only show a popup; it never stops the entry from being applied.
 */
#include "image/manifest.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "data/data_manager.h"
#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "diagnostics/settings.h"
#include "filesystem/file_system.h"

namespace ZTImage {

// The match is exact and case-sensitive. Null or any unknown text gives PACK_DEFAULT.
int32_t PackModeFromText(const char *text) {
  if (!text) return PACK_DEFAULT;
  if (strcmp(text, "PAD_EXPAND") == 0) return PACK_PAD_EXPAND;
  if (strcmp(text, "PAD_EXPAND_TILED") == 0) return PACK_PAD_EXPAND_TILED;
  if (strcmp(text, "NO_PADDING") == 0) return PACK_NO_PADDING;
  return PACK_DEFAULT;
}

// Databases that fail to load are skipped. The first array of the first database holding a node
// named `name` wins, and later manifests are not consulted.
bool FindManifestEntry(const std::string &name, ManifestEntry &entry) {
  for (const std::string &path : ZTFileSystem::Manifests()) {
    DMDatabase *database = DataManager::GetDatabase(path.c_str());
    if (!database) continue;
    for (int a = 0; a < DataManager::ArrayCount(database); ++a) {
      const DMNode *node = DataManager::FindNode(DataManager::GetArray(database, a), name.c_str());
      if (!node) continue;
      // Resets whatever the caller passed in, so fields the node lacks keep their defaults.
      entry = ManifestEntry();
      // strtol gives 0 for non-numeric text, and 0 counts as "not given" later on.
      if (const char *w = DataManager::GetParameter(node, "w")) entry.width = int32_t(strtol(w, nullptr, 10));
      if (const char *h = DataManager::GetParameter(node, "h")) entry.height = int32_t(strtol(h, nullptr, 10));
      if (const char *mode = DataManager::GetParameter(node, "pack_mode")) {
        entry.has_pack_mode = true;
        entry.pack_mode = PackModeFromText(mode);
      }
      return true;
    }
  }
  return false;
}

bool ValidateManifestEntry(const Bitmap &bitmap, const ManifestEntry &entry) {
  // A missing or non-positive size on either side counts as a match, so nothing is reported.
  if (entry.width <= 0 || entry.height <= 0 || bitmap.pixel_width <= 0 || bitmap.pixel_height <= 0) return true;
  const char *source = bitmap.source_path.c_str();
  const bool unpacked =
      strstr(source, "/data/") && !strstr(source, "-src/") && !ZTFileSystem::FileExists("res://data.pak");
  if (unpacked) {
    if (entry.width == bitmap.pixel_width && entry.height == bitmap.pixel_height) return true;
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                            "Manifest data and source have different dimensions for bitmap '%s' (%d x %d vs %d x "
                            "%d) (source '%s')",
                            bitmap.name.c_str(), entry.width, entry.height, bitmap.pixel_width, bitmap.pixel_height,
                            source);
    return false;
  }
  const double manifest_aspect = double(entry.width) / entry.height;
  const double source_aspect = double(bitmap.pixel_width) / bitmap.pixel_height;
  // For example, an entry of 512 x 256 (2.0) against pixels of 1000 x 480 (about 2.083) differs by
  // 0.083 and passes. An entry of 512 x 512 against 1024 x 512 differs by 1.0 and gets a popup.
  if (std::fabs(manifest_aspect - source_aspect) <= 0.25) return true;
  ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                          "Manifest data and source have different aspect ratios for bitmap '%s' (%d x %d vs %d x "
                          "%d) (source '%s')",
                          bitmap.name.c_str(), entry.width, entry.height, bitmap.pixel_width, bitmap.pixel_height,
                          source);
  return false;
}

bool ApplyManifest(Bitmap &bitmap) {
  ManifestEntry entry;
  if (!FindManifestEntry(bitmap.name, entry)) return false;
  if (ZTLog::IsDeveloperMode() && !ZTDiagnostics::FeatureEnabled("SKIP_MANIFEST_VALIDATION") &&
      !bitmap.source_path.empty() && ZTFileSystem::FileExists(bitmap.source_path.c_str()))
    ValidateManifestEntry(bitmap, entry);
  if (entry.width > 0) bitmap.width = entry.width;
  if (entry.height > 0) bitmap.height = entry.height;
  if (entry.has_pack_mode) bitmap.pack_mode = entry.pack_mode;
  return true;
}

}  // namespace ZTImage

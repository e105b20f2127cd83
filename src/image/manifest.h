// Bitmap manifests: databases listed by the file system (newest first) whose
// nodes, by bitmap name, give a logical size ("w", "h") and a "pack_mode".
//
// Usage (after a bitmap's source was read):
//   ZTImage::ApplyManifest(bitmap);
// In developer mode the entry is checked against the source's pixels
// (feature SKIP_MANIFEST_VALIDATION turns that off). Threads: any.
#pragma once
#include <string>

#include "image/bitmap_data.h"

namespace ZTImage {

struct ManifestEntry {
  int32_t width = 0, height = 0;  // 0 when not given
  bool has_pack_mode = false;
  int32_t pack_mode = PACK_DEFAULT;
};

int32_t PackModeFromText(const char *text);

// The first manifest (newest first) holding a node whose id is `name`.
bool FindManifestEntry(const std::string &name, ManifestEntry &entry);

// Replaces the logical size and pack mode from the bitmap's entry, then
// validates it in developer mode. False when there is no entry.
bool ApplyManifest(Bitmap &bitmap);

// The developer-mode check on its own: a popup when the entry's size does not
// match the pixels (exactly for unpacked "/data/" sources, else by aspect).
// False when it reported a mismatch.
bool ValidateManifestEntry(const Bitmap &bitmap, const ManifestEntry &entry);

}  // namespace ZTImage

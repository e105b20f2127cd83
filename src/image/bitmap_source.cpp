#include "image/bitmap_source.h"

#include <algorithm>
#include <cstring>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "filesystem/file_system.h"
#include "image/atlas_packer.h"
#include "image/http_image.h"
#include "image/image_codec.h"
#include "image/manifest.h"

namespace ZTImage {

namespace {

const char *const kExtensions[] = {"jpg", "png", "tga", "bms"};

// Shows an error popup and returns false, so callers can return its result.
bool LoaderFailure(const char *reason, const std::string &path) {
  ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "BitmapLoader: %s - '%s'.", reason, path.c_str());
  return false;
}

// Only the text is lowercased, so `end` must be given in lower case: "a.BMS" matches ".bms".
bool EndsWithIgnoreCase(const std::string &text, const char *end) {
  const size_t n = strlen(end);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (tolower(static_cast<unsigned char>(text[text.size() - n + i])) != end[i]) return false;
  return true;
}

// An open file of the file system, closed when it goes.
class OpenedFile {
 public:
  // Holds the file system's handle; get() gives its File implementation, or null when opening
  // failed.
  OpenedFile(const std::string &path, const char *mode) : file_(ZTFileSystem::OpenFile(path.c_str(), mode)) {}
  ~OpenedFile() {
    if (file_) ZTFileSystem::CloseFile(file_);
  }
  ZTFileSystem::File *get() const { return file_ ? static_cast<ZTFileSystem::File *>(file_->implementation) : nullptr; }

 private:
  zt_file_t *file_;
};

// A growing byte buffer the image writers write to (they seek back to patch
// lengths).
class EncodedFile : public ZTFileSystem::File {
 public:
  std::string bytes;
  bool Flush() override { return true; }
  int64_t Position() override { return int64_t(position_); }
  uint32_t Read(void *, uint32_t) override { return 0; }
  // Origin 0 counts from the start, 2 from the end, and anything else from the current position;
  // the result is clamped to the bytes already written.
  void Seek(int64_t distance, int origin) override {
    const int64_t base = origin == 0 ? 0 : origin == 2 ? int64_t(bytes.size()) : int64_t(position_);
    position_ = size_t(std::clamp<int64_t>(base + distance, 0, int64_t(bytes.size())));
  }
  // Overwrites at the current position and grows the buffer when needed, so a writer that seeks
  // back patches bytes in place.
  uint32_t Write(const void *buffer, uint32_t count) override {
    if (position_ + count > bytes.size()) bytes.resize(position_ + count);
    memcpy(bytes.data() + position_, buffer, count);
    position_ += count;
    return count;
  }

 private:
  size_t position_ = 0;
};

// Copies pixels into the renderer's staging rows (or back), swapping red and
// blue when the renderer keeps B, G, R, A.
void CopyPixels(const uint8_t *in, uint8_t *out, uint32_t count, bool swap) {
  if (!swap) {
    memcpy(out, in, size_t(count) * 4);
    return;
  }
  // Swapping is its own inverse, so it serves both directions: 10, 20, 30, 40 becomes 30, 20, 10,
  // 40.
  for (uint32_t i = 0; i < count; ++i, in += 4, out += 4) {
    const uint8_t r = in[0], b = in[2];
    out[0] = b;
    out[1] = in[1];
    out[2] = r;
    out[3] = in[3];
  }
}

// Uploads what the loader (or, without one, the pixel buffer) gives.
bool Upload(Bitmap &bitmap, ImageLoaderImplementation *loader, uint32_t width, uint32_t height, int flags,
            UploadTarget &renderer, const std::string &path) {
  // Without a loader the pixels are copied from the bitmap's buffer, so that buffer must exist.
  if (!loader && !bitmap.pixels) return LoaderFailure("pixel data does not exist", path);
  // A texture that already exists is only logged, and the call counts as success.
  if (renderer.HasTexture(bitmap)) {
    ZT_LOG(ZT_LOG_WARNING, "BitmapLoader: %s - '%s'.", "bitmap is already loaded in renderer", path.c_str());
    return true;
  }
  const bool rgba = renderer.UsesRGBAPixelOrder();
  uint32_t pitch = 0;
  // The level count comes from MipLevelsFor with the record's requested levels.
  uint8_t *staging =
      renderer.BeginBitmapUpload(bitmap, width, height, MipLevelsFor(bitmap.mip_levels, width, height), pitch);
  // A pitch smaller than one row of width x 4 bytes cannot hold the pixels; a staging buffer that
  // was granted is ended with the failure flag set.
  if (!staging || pitch < width * 4) {
    if (staging) renderer.EndBitmapUpload(bitmap, true);
    return LoaderFailure("failed to load bitmap to renderer", path);
  }
  std::vector<uint8_t *> rows(height);
  for (uint32_t y = 0; y < height; ++y) rows[y] = staging + size_t(pitch) * y;
  bool ok = true;
  if (loader) {
    // The loader decodes straight into staging in the renderer's order; with LOAD_KEEP_PIXELS the
    // rows are then copied back and swapped again, so the kept buffer is always R, G, B, A.
    ok = loader->ReadPixels(rows.data(), rgba ? ORDER_RGBA : ORDER_BGRA);
    if (ok && (flags & LOAD_KEEP_PIXELS)) {
      ok = bitmap.AllocatePixels(width, height);
      for (uint32_t y = 0; ok && y < height; ++y) CopyPixels(rows[y], bitmap.Row(int32_t(y)), width, !rgba);
    }
  } else {
    for (uint32_t y = 0; y < height; ++y) CopyPixels(bitmap.Row(int32_t(y)), rows[y], width, !rgba);
  }
  const bool ended = renderer.EndBitmapUpload(bitmap, !ok);
  if (!ok || !ended) {
    // Only a buffer made on the loader path is dropped; a caller's own pixels stay.
    if (loader) bitmap.FreePixels();
    return LoaderFailure("failed to load bitmap to renderer", path);
  }
  return true;
}

// One image file into one bitmap record: uploaded, kept as pixels, or both.
bool NormalLoad(Bitmap &bitmap, const std::string &path, int flags, UploadTarget *renderer) {
  OpenedFile file(path, "r");
  if (!file.get()) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "ImageLoader: failed to open file '%s'.", path.c_str());
    return false;
  }
  const std::string extension = ExtensionOf(path);
  ImageSource source(file.get(), path);
  // A null loader is a failure, with no popup from this function.
  auto loader = CreateImageLoader(extension, source, path);
  if (!loader) return false;
  if (!loader->ReadHeader(&bitmap)) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "ImageLoader: failed to initialize '%s' loader - '%s'.", extension.c_str(),
                            path.c_str());
    return false;
  }
  uint32_t width, height;
  loader->GetImageSize(width, height);
  bitmap.width = int32_t(width);
  bitmap.height = int32_t(height);
  bool ok;
  // Upload needs both the flag and a renderer; otherwise the image is decoded into a new R, G, B,
  // A buffer, which is freed if decoding fails.
  if ((flags & LOAD_UPLOAD) && renderer) {
    ok = Upload(bitmap, loader.get(), width, height, flags, *renderer, path);
  } else {
    ok = bitmap.AllocatePixels(width, height);
    auto rows = bitmap.RowPointers();
    ok = ok && loader->ReadPixels(rows.data(), ORDER_RGBA);
    if (!ok) bitmap.FreePixels();
  }
  // The decoded size is recorded on both paths, also when an upload kept no buffer.
  bitmap.pixel_width = int32_t(width);
  bitmap.pixel_height = int32_t(height);
  // The manifest is applied only after a successful load.
  if (ok) ApplyManifest(bitmap);
  return ok;
}

bool ReadBms(Bitmap &bitmap, const std::string &path) {
  OpenedFile file(path, "r");
  if (!file.get()) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "ImageLoader: failed to open file '%s'.", path.c_str());
    return false;
  }
  ImageSource source(file.get(), path);
  auto loader = CreateImageLoader("bms", source, path);
  if (!loader->ReadHeader(&bitmap)) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "ImageLoader: failed to initialize '%s' loader - '%s'.", "bms", path.c_str());
    return false;
  }
  // No row pointers are given: BmsLoad then reads the atlas and frames from the record, which
  // LoadBitmapSource gave an atlas beforehand.
  return loader->ReadPixels(nullptr, ORDER_RGBA);
}

bool BmsLoad(Bitmap &bitmap, const std::string &path, int flags, UploadTarget *renderer) {
  bool ok = false;
  // Tried in order: the given file, then the cache copy, then a copy generated from the frames and
  // read back.
  if (ZTFileSystem::FileExists(path.c_str())) {
    ok = ReadBms(bitmap, path);
    if (!ok)
      ZT_LOG(ZT_LOG_WARNING, "BitmapLoader: %s - '%s'.", "failed to load a BMS file, attempting to generate it",
             path.c_str());
  }
  if (!ok) {
    const std::string generated = GeneratedBmsPath(path);
    ok = ZTFileSystem::FileExists(generated.c_str()) && ReadBms(bitmap, generated);
    if (!ok) {
      // Without a renderer the atlas limit is 2048.
      if (!GenerateBms(path, renderer ? renderer->MaxTextureSize() : 2048))
        LoaderFailure("failed to generate a BMS file", path);
      else
        ok = ReadBms(bitmap, generated);
    }
    // source_path then names the cache copy that was read.
    if (ok) bitmap.source_path = generated;
  }
  if (!ok) return LoaderFailure("failed to load a BMS file", path);
  Bitmap &atlas = *bitmap.atlas;
  // The atlas is uploaded from its own pixel buffer, with no loader.
  if ((flags & LOAD_UPLOAD) && renderer &&
      !Upload(atlas, nullptr, uint32_t(atlas.pixel_width), uint32_t(atlas.pixel_height), flags, *renderer, path))
    return false;
  // After an upload, the CPU copies of the atlas and the frames are dropped unless
  // LOAD_KEEP_PIXELS is set.
  if (!(flags & LOAD_KEEP_PIXELS) && (flags & LOAD_UPLOAD) && renderer) {
    atlas.FreePixels();
    for (Bitmap &frame : bitmap.frames) frame.FreePixels();
  }
  return true;
}

bool SequenceLoad(Bitmap &bitmap, const std::string &pattern, int flags, UploadTarget *renderer) {
  const std::vector<std::string> paths = FindSequenceFrames(pattern);
  if (paths.empty()) return LoaderFailure("source file does not exist", pattern);
  bitmap.frames.clear();
  bitmap.frames.resize(paths.size());
  // Each frame is reset under the sequence's name and loaded alone; the first failure returns
  // false, and LoadBitmapSource then clears every frame.
  for (size_t i = 0; i < paths.size(); ++i) {
    Bitmap &frame = bitmap.frames[i];
    ResetChild(frame, bitmap.name);
    frame.source_path = paths[i];
    if (!NormalLoad(frame, paths[i], flags, renderer)) return false;
    frame.state = STATE_LOADED;
  }
  return true;
}

// Characters that GeneratedBmsPath keeps; '/' is not one of them.
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

int MipLevelsFor(int requested, uint32_t width, uint32_t height) {
  // For example, 256x64 gives 256 | 64 = 320, whose highest bit gives 9 levels: a request of 0 or
  // 20 gets 9, a request of 4 gets 4, and a side under 17 gets 1.
  if (requested == 1 || width < 17 || height < 17) return 1;
  int levels = 0;
  for (uint32_t bits = width | height; bits; bits >>= 1) ++levels;
  levels = std::min(levels, 15);
  return requested != 0 && requested <= levels ? requested : levels;
}

std::string ResolveBitmapSource(const std::string &name) {
  // https is refused with a popup, http is passed on as it is, and a name that has an extension is
  // taken without checking that the file exists.
  if (name.compare(0, 8, "https://") == 0) {
    LoaderFailure("HTTPS paths are not supported", name);
    return "";
  }
  if (name.compare(0, 7, "http://") == 0) return name;
  if (!ExtensionOf(name).empty()) return name;
  for (const char *extension : kExtensions) {
    const std::string path = name + "." + extension;
    if (ZTFileSystem::FileExists(path.c_str())) return path;
  }
  // An empty string means failure, after the popup.
  LoaderFailure("source file does not exist", name);
  return "";
}

std::vector<std::string> FindSequenceFrames(const std::string &pattern) {
  std::vector<std::string> paths;
  const size_t star = pattern.find('*');
  // Needs exactly one '*', and it must sit in the file name, not in the directory.
  if (star == std::string::npos || pattern.find('*', star + 1) != std::string::npos) return paths;
  const size_t slash = pattern.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  if (slash != std::string::npos && star < slash) return paths;
  // For "anim/run_*.png": directory "anim/", before "run_", after ".png".
  const std::string file_pattern = pattern.substr(directory.size());
  const std::string before = pattern.substr(directory.size(), star - directory.size()),
                    after = pattern.substr(star + 1);
  std::vector<std::pair<uint32_t, std::string>> frames;
  for (const std::string &found : ZTFileSystem::FindFiles(directory.c_str(), file_pattern.c_str(), 0)) {
    const std::string file = found.substr(found.find_last_of('/') + 1);
    // At least 4 digits between before and after.
    if (file.size() < before.size() + after.size() + 4) continue;
    const std::string digits = file.substr(before.size(), file.size() - before.size() - after.size());
    // At most 9 digits, so the number fits into uint32_t.
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) continue;
    const uint32_t number = uint32_t(std::stoul(digits));
    char formatted[16];
    snprintf(formatted, sizeof formatted, "%.4u", number);
    // Only the form the number prints as: "run_0007.png" and "run_12345.png" are kept, "run_7.png"
    // and "run_00007.png" are not.
    if (digits != formatted) continue;  // the name a frame number prints as
    frames.emplace_back(number, directory + before + digits + after);
  }
  // Sorted by frame number; frames with the same number, which can only be the same path, are kept
  // once.
  std::sort(frames.begin(), frames.end());
  frames.erase(
      std::unique(frames.begin(), frames.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
      frames.end());
  for (auto &frame : frames) paths.push_back(std::move(frame.second));
  return paths;
}

std::string GeneratedBmsPath(const std::string &bms_path) {
  std::string file = bms_path;
  const size_t scheme = file.find("://");
  if (scheme != std::string::npos) file = file.substr(scheme + 3);
  for (char &c : file)
    if (!IsNameCharacter(c)) c = '_';
  return "cache://" + file;
}

// Cuts 4 characters for ".bms": "fx/boom.bms" gives "fx/boom_*.png".
std::string BmsFramePattern(const std::string &bms_path) { return bms_path.substr(0, bms_path.size() - 4) + "_*.png"; }

bool GenerateBms(const std::string &bms_path, int max_texture_size) {
  Bitmap sequence;
  // Frames are loaded with their pixels kept and no renderer; PackBitmaps copies them into the
  // atlas and sets each frame's rect before the sequence is saved.
  if (!SequenceLoad(sequence, BmsFramePattern(bms_path), LOAD_KEEP_PIXELS, nullptr)) return false;
  std::vector<Bitmap *> frames;
  for (Bitmap &frame : sequence.frames) frames.push_back(&frame);
  sequence.atlas = std::make_unique<Bitmap>();
  if (!PackBitmaps(*sequence.atlas, frames.data(), int(frames.size()), max_texture_size)) return false;
  return SaveBitmapPixels(sequence, GeneratedBmsPath(bms_path));
}

bool SaveBitmapPixels(const Bitmap &bitmap, const std::string &path) {
  // Encoded in memory first: an unknown format or a failed encode leaves no
  // file behind and an existing one as it was.
  EncodedFile encoded;
  if (!WriteImage(ExtensionOf(path), encoded, path, bitmap)) return false;
  OpenedFile file(path, "w");
  if (!file.get()) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "ImageWriter: failed to open file '%s'.", path.c_str());
    return false;
  }
  const std::string &bytes = encoded.bytes;
  for (size_t done = 0; done < bytes.size();) {
    // Written in pieces of at most 1 GiB, because Write takes a 32-bit count; a short write fails
    // with a popup.
    const uint32_t chunk = uint32_t(std::min<size_t>(bytes.size() - done, 1u << 30));
    if (file.get()->Write(bytes.data() + done, chunk) != chunk) {
      ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "ImageWriter: failed to write file '%s'.", path.c_str());
      return false;
    }
    done += chunk;
  }
  return true;
}

void ShowFrame(Bitmap &sequence, int index) {
  if (sequence.frames.empty()) return;
  const int count = int(sequence.frames.size());
  // A negative index gives frame 0, and larger ones wrap: with 5 frames, index 7 shows frame 2.
  index = index < 0 ? 0 : index % count;
  const Bitmap &frame = sequence.frames[size_t(index)];
  sequence.current_frame = index;
  // The sequence takes the frame's atlas rect, a copy of its pixels when it has any, and its
  // logical size, so it reads as the frame shown.
  sequence.rect = frame.rect;
  sequence.FreePixels();
  if (frame.pixels && sequence.AllocatePixels(uint32_t(frame.pixel_width), uint32_t(frame.pixel_height)))
    memcpy(sequence.pixels.get(), frame.pixels.get(), size_t(frame.pixel_width) * size_t(frame.pixel_height) * 4);
  sequence.width = frame.width;
  sequence.height = frame.height;
}

bool LoadBitmapSource(Bitmap &bitmap, int flags, UploadTarget *renderer) {
  // Names that are empty or start with '!', and records that are loading or loaded, return true
  // without doing anything.
  if (bitmap.name.empty() || bitmap.name[0] == '!' || bitmap.state != STATE_KNOWN) return true;
  // Marked as loading while this call runs, so a nested call for the same record does nothing.
  bitmap.state = STATE_LOADING;
  const std::string path = ResolveBitmapSource(bitmap.name);
  bool ok = false;
  if (!path.empty()) {
    bitmap.FreePixels();
    // The atlas child is created if needed and cleared on every load.
    if (!bitmap.atlas) bitmap.atlas = std::make_unique<Bitmap>();
    ResetChild(*bitmap.atlas, "atlas");
    bitmap.source_path = path;
    // Checked in order: a ".bms" suffix in any case, then a '*' pattern, then http.
    if (EndsWithIgnoreCase(path, ".bms")) {
      ok = BmsLoad(bitmap, path, flags, renderer);
    } else if (path.find('*') != std::string::npos) {
      ok = SequenceLoad(bitmap, path, flags, renderer);
    } else if (path.compare(0, 7, "http://") == 0) {
      const std::string cached = FetchHttpImage(path);
      ok = !cached.empty() && NormalLoad(bitmap, cached, flags, renderer);
      // A download that does not decode is not kept: the next try fetches anew.
      if (!ok && !cached.empty()) ZTFileSystem::DeleteFile(cached.c_str());
    } else {
      ok = NormalLoad(bitmap, path, flags, renderer);
    }
    // A loaded sequence starts on frame 0.
    if (ok && !bitmap.frames.empty()) ShowFrame(bitmap, 0);
  }
  // A failed load leaves the bitmap known but not loaded, so the next call
  // (a popup's Try again, a file that appears later) loads it anew.
  if (!ok) {
    bitmap.FreePixels();
    bitmap.frames.clear();
    bitmap.state = STATE_KNOWN;
    return false;
  }
  bitmap.state = STATE_LOADED;
  // Every frame of a loaded sequence is marked loaded as well.
  for (Bitmap &frame : bitmap.frames) frame.state = STATE_LOADED;
  return true;
}

}  // namespace ZTImage

/*
 * Gives the image tests a patterned Bitmap, and Decode and Encode functions that run the engine's
 * ReadImage and WriteImage over memory buffers, with "MEMORY" as the source name. ImageMagick
 * serves as an outside encoder and decoder: the Magick helpers write to uniquely named temporary
 * files, run convert or identify through the shell, read the output back and remove the files.
 * They return empty bytes when a command fails. MaxDifference then compares our decoded pixels
 * with ImageMagick's RGBA bytes.
 */
#include "image_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "filesystem/memory_system.h"

namespace ZTTest {

// Each channel mixes x and y differently and wraps at 256; with alpha, pixel (3, 2) gets alpha 255
// - 3 - 2 = 250.
ZTImage::Bitmap Pattern(int w, int h, bool alpha) {
  ZTImage::Bitmap bitmap;
  bitmap.AllocatePixels(uint32_t(w), uint32_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *p = bitmap.Pixel(x, y);
      p[0] = uint8_t(x * 37 + y);
      p[1] = uint8_t(y * 23 + 5);
      p[2] = uint8_t(x * 11 + y * 7 + 9);
      p[3] = alpha ? uint8_t(255 - x - y) : 255;
    }
  return bitmap;
}

bool Decode(const std::string &extension, const Bytes &bytes, ZTImage::Bitmap &out) {
  ZTImage::ImageSource source(bytes.data(), bytes.size());
  return ZTImage::ReadImage(extension, source, "MEMORY", out);
}

Bytes Encode(const std::string &extension, const ZTImage::Bitmap &bitmap) {
  ZTFileSystem::MemoryFile file;
  // Empty bytes signal a writer failure, which callers check with file.empty().
  if (!ZTImage::WriteImage(extension, file, "mem://out." + extension, bitmap)) return {};
  return Bytes(file.data(), file.data() + file.length());
}

bool HaveImageMagick() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

namespace {
std::string TempPath(const std::string &extension) {
  // The process id and a rising counter keep names apart between runs and between calls in one
  // run.
  static int counter = 0;
  return (std::filesystem::temp_directory_path() /
          ("zt-image-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "." + extension))
      .string();
}
Bytes ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// -auto-orient: ImageMagick keeps a TGA's rows in file order and only notes
// the origin; the picture itself is what we compare.
Bytes MagickRGBA(const Bytes &file, const std::string &extension, int &w, int &h) {
  const std::string in = TempPath(extension);
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
  w = h = 0;
  // '[0]' selects the first image. w and h stay 0 when identify cannot start or does not print two
  // numbers.
  if (FILE *size = popen(("identify -format '%w %h' '" + in + "[0]' 2>/dev/null").c_str(), "r")) {
    if (fscanf(size, "%d %d", &w, &h) != 2) w = h = 0;
    pclose(size);
  }
  const std::string out = TempPath("rgba");
  const std::string command = "convert '" + in + "[0]' -auto-orient -depth 8 rgba:'" + out + "' 2>/dev/null";
  Bytes rgba = std::system(command.c_str()) == 0 ? ReadFileBytes(out) : Bytes();
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  return rgba;
}

Bytes MagickMake(const std::string &args, const std::string &extension) {
  const std::string out = TempPath(extension);
  // Arguments ending in a format prefix ("PNG8:") name the output's format.
  const std::string space = !args.empty() && args.back() == ':' ? "" : " ";
  const std::string command = "convert " + args + space + "'" + out + "' 2>/dev/null";
  Bytes bytes = std::system(command.c_str()) == 0 ? ReadFileBytes(out) : Bytes();
  std::filesystem::remove(out);
  return bytes;
}

int MaxDifference(const ZTImage::Bitmap &a, const Bytes &rgba, int w, int h) {
  // Returns -1 when there are no pixels, when either dimension differs, or when the byte count is
  // not w * h * 4.
  if (!a.pixels || a.pixel_width != w || a.pixel_height != h || rgba.size() != size_t(w) * size_t(h) * 4) return -1;
  int worst = 0;
  for (size_t i = 0; i < rgba.size(); ++i) worst = std::max(worst, std::abs(int(a.pixels[i]) - int(rgba[i])));
  return worst;
}

}  // namespace ZTTest

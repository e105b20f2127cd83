// The codec libraries' own test images, kept in the cache by
// tools/fetch-test-images.sh: every libpng suite image decodes as ImageMagick
// decodes it, every libpng crasher loads or fails with a message, and
// libjpeg-turbo's arithmetic-coded and 12-bit images behave.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "image_test_support.h"
#include "test_support.h"

namespace ZTTest {
namespace {

namespace fs = std::filesystem;

// The same cache folder tools/common.sh uses.
fs::path TestImages() {
  if (const char *cache = std::getenv("ZT_CACHE")) return fs::path(cache) / "test-images";
  if (const char *xdg = std::getenv("XDG_CACHE_HOME")) return fs::path(xdg) / "zenta" / "test-images";
  const char *home = std::getenv("HOME");
  return fs::path(home ? home : "") / ".cache" / "zenta" / "test-images";
}

std::vector<fs::path> FilesIn(const std::string &folder, const std::string &extension) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(TestImages() / folder, error))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

Bytes ReadAll(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class LibraryImagesTest : public EngineFixture {
 protected:
  bool Logged(const std::string &text) {
    for (const std::string &line : HistoryTexts())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_TRUE(fs::exists(TestImages() / ".complete"))
        << TestImages() << " is missing: run tools/fetch-test-images.sh (tools/setup.sh does)";
    ASSERT_TRUE(HaveImageMagick()) << "ImageMagick is missing: run tools/setup.sh";
  }
};

// Drops the gAMA chunk: we keep the stored samples, while ImageMagick would
// convert a file marked linear to sRGB on output.
Bytes WithoutGamma(const Bytes &png) {
  Bytes out(png.begin(), png.begin() + 8);
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    const size_t end = std::min(png.size(), at + 12 + length);
    if (std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8) != "gAMA")
      out.insert(out.end(), png.begin() + long(at), png.begin() + long(end));
    at = end;
  }
  return out;
}

// A suite file's name ends in its bit depth; 16-bit samples are scaled to 8
// bits, where rounding may differ by one.
TEST_F(LibraryImagesTest, PngSuiteMatchesImageMagick) {
  const auto files = FilesIn("pngsuite", ".png");
  ASSERT_GE(files.size(), 40u);
  for (const fs::path &path : files) {
    const std::string stem = path.stem().string();
    SCOPED_TRACE(stem);
    const Bytes file = ReadAll(path);
    ZTImage::Bitmap ours;
    ASSERT_TRUE(Decode("png", file, ours));
    int w, h;
    const Bytes theirs = MagickRGBA(WithoutGamma(file), "png", w, h);
    const int difference = MaxDifference(ours, theirs, w, h);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, stem.substr(stem.size() - 2) == "16" ? 1 : 0);
  }
}

TEST_F(LibraryImagesTest, PngCrashersLoadOrFailWithAMessage) {
  const auto files = FilesIn("pngcrashers", ".png");
  ASSERT_FALSE(files.empty());
  for (const fs::path &path : files) {
    SCOPED_TRACE(path.filename().string());
    ZTImage::Bitmap ours;
    if (Decode("png", ReadAll(path), ours)) {
      EXPECT_TRUE(ours.pixels);
    } else {
      EXPECT_TRUE(Logged("ImageLoaderPNG: "));
    }
  }
}

TEST_F(LibraryImagesTest, JpegTestImages) {
  const fs::path folder = TestImages() / "jpeg";
  // Arithmetic-coded and its Huffman-coded twin: both decode as ImageMagick does.
  for (const char *name : {"testimgari.jpg", "testimgint.jpg", "testorig.jpg"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadAll(folder / name);
    ASSERT_FALSE(file.empty());
    ZTImage::Bitmap ours;
    ASSERT_TRUE(Decode("jpg", file, ours));
    int w, h;
    const Bytes theirs = MagickRGBA(file, "jpg", w, h);
    const int difference = MaxDifference(ours, theirs, w, h);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 2);
  }
  // 12-bit samples are refused with the library's words.
  ZTImage::Bitmap out;
  EXPECT_FALSE(Decode("jpg", ReadAll(folder / "testorig12.jpg"), out));
  EXPECT_TRUE(Logged("ImageLoaderJPEG: Unsupported JPEG data precision 12 - 'MEMORY'."));
}

}  // namespace
}  // namespace ZTTest

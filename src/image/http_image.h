// "http://" bitmap names: the image is downloaded once through the HTTP
// client and kept in the cache, then read like any other image file.
//
// Usage:
//   std::string path = ZTImage::FetchHttpImage("http://host/hero.png");
//   // "cache://http___host_hero.png", or "" after the loader's popup
// A URL without a known image extension takes its type from the reply's
// Content-Type ("image/jpeg", "image/png"), appended as ".jpg"/".png".
// Threads: any (the download blocks the caller).
#pragma once
#include <string>

namespace ZTImage {

std::string HttpCachePath(const std::string &url);
std::string FetchHttpImage(const std::string &url);

}  // namespace ZTImage

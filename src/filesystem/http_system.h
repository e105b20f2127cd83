// The file system of "http://" paths: each URL is downloaded once into the
// cache folder and then served from there. A download lands in a temporary
// file beside the cache file and is renamed over it only when complete, so a
// torn or failed download never becomes a cache file, and two threads
// fetching the same URL each commit a whole copy.
#pragma once
#include "filesystem/http_client.h"
#include "filesystem/system.h"

namespace ZTFileSystem {

// The cache file name of a URL: its letters, digits, "-", "." and "_" (others
// become "_"), cut to 96 characters, then "-" and the 64-bit FNV-1a hash of
// the exact URL in 16 hex digits, so URLs that read alike never share a file.
std::string HttpCacheName(const std::string &url);

class HTTPSystem : public System {
 public:
  explicit HTTPSystem(Http::Network &network = Http::PlatformNetwork()) : network_(network) {}
  bool Close(File *file) override;
  bool Exists(SchemeIndex index, const std::string &path) override;
  bool FindFiles(SchemeIndex index, const std::string &virtual_dir, const std::string &native_dir,
                 const std::vector<std::string> &wildcards, int flags, std::vector<std::string> &results) override;
  bool GetFileInfo(SchemeIndex index, const std::string &path, zt_file_info_t *info) override;
  File *Open(SchemeIndex index, const std::string &path, OpenMode mode) override;

 private:
  Http::Network &network_;
};

}  // namespace ZTFileSystem

#include "filesystem/http_system.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "filesystem/platform.h"
#include "filesystem/virtual_path.h"

namespace ZTFileSystem {
namespace {

// Only the first 96 characters of a URL appear in its cache name; the hash suffix covers the rest.
constexpr size_t kReadablePart = 96;
// Shared by every download in the process, so each temporary name gets a distinct number.
std::atomic<unsigned> g_download_counter{0};

// Both Exists and Open derive the cache file from this, so they always look at the same path.
std::string CachePathOf(const std::string &url) { return BaseDirectory(SCHEME_CACHE) + "/" + HttpCacheName(url); }

// Returns false so that callers can return its result directly as their own failure.
bool ReportNotImplemented(const char *operation) {
  ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "File System: %s() is not implemented for files in '%s://' on %s.", operation,
                          "http", "HTTP");
  return false;
}

// Writes the body to `temporary`, flushed; false (and no file) on any fault.
bool WriteWhole(const std::string &temporary, const std::string &body) {
  // MODE_WRITE is used for a fresh file; a temporary name left by an earlier run is simply
  // overwritten.
  File *file = Native::OpenFile(temporary, MODE_WRITE);
  if (!file) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < body.size();) {
    // File::Write takes a uint32_t, so the body goes out in pieces of at most 1 GiB; a 3 GiB body
    // takes three calls.
    const uint32_t chunk = uint32_t(std::min<size_t>(body.size() - done, 1u << 30));
    ok = file->Write(body.data() + done, chunk) == chunk;
    done += chunk;
  }
  // The flush runs only when every piece was written whole, and it must succeed too.
  ok = ok && file->Flush();
  delete file;
  // A partial temporary file is deleted, so it can never be renamed into the cache.
  if (!ok) Native::RemoveFile(temporary);
  return ok;
}

}  // namespace

std::string HttpCacheName(const std::string &url) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : url) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  std::string name = url.substr(0, kReadablePart);
  for (char &c : name) {
    const bool kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!kept) c = '_';
  }
  // One "-", 16 hex digits and the terminating NUL need 18 of the 20 bytes.
  char suffix[20];
  snprintf(suffix, sizeof suffix, "-%016llx", (unsigned long long)hash);
  return name + suffix;
}

// Deleting null does nothing, so a null file reports false.
bool HTTPSystem::Close(File *file) {
  delete file;
  return file != nullptr;
}

// With no cached copy this opens the URL, which can download and cache it; the opened file is
// discarded at once.
bool HTTPSystem::Exists(SchemeIndex index, const std::string &path) {
  if (Native::IsRegularFile(CachePathOf(path))) return true;
  File *file = Open(index, path, MODE_READ);
  delete file;
  return file != nullptr;
}

bool HTTPSystem::FindFiles(SchemeIndex, const std::string &, const std::string &, const std::vector<std::string> &, int,
                           std::vector<std::string> &) {
  return ReportNotImplemented("FindFiles");
}

bool HTTPSystem::GetFileInfo(SchemeIndex, const std::string &, zt_file_info_t *) {
  return ReportNotImplemented("GetFileInfo");
}

// Only reads are served, and nothing at all is served when the cache scheme has no base folder.
File *HTTPSystem::Open(SchemeIndex, const std::string &url, OpenMode mode) {
  if (mode != MODE_READ || BaseDirectory(SCHEME_CACHE).empty()) return nullptr;
  const std::string cache = CachePathOf(url);
  if (File *file = Native::OpenFile(cache, MODE_READ)) return file;

  ZT_PRINT("File System: downloading file '%s'...", url.c_str());
  Http::Request request;
  request.kind = ZT_HTTP_GET;
  request.url = url.c_str();
  request.content_type = "application/octet-stream";
  Http::Reply reply;
  // Any status other than exactly 200 counts as failure, including other 2xx codes.
  const int status = Http::Perform(request, reply, Http::Limits(), network_);
  if (status != 200) {
    ZT_PRINT("File System: failed to download file '%s' (status %i).", url.c_str(), status);
    return nullptr;
  }
  ZT_PRINT("File System: downloading file '%s' completed (%i bytes).", url.c_str(), int(reply.body.size()));
  // A name of its own per download: two threads never write the same file.
  char unique[40];
  // The counter keeps names distinct within the process; the address of the reply on this stack
  // frame is added to them.
  snprintf(unique, sizeof unique, ".%u-%p.part", g_download_counter.fetch_add(1), static_cast<void *>(&reply));
  const std::string temporary = cache + unique;
  if (!WriteWhole(temporary, reply.body)) {
    ZT_LOG(ZT_LOG_WARNING, "File System: could not write the cache file of '%s'.", url.c_str());
    return nullptr;
  }
  // If the rename fails, the temporary file is removed and the cache path is checked again.
  if (!Native::ReplaceAtomically(temporary, cache)) {
    Native::RemoveFile(temporary);
    // Another download of the same URL may have just committed (and opened)
    // its copy, which this system can then serve.
    if (!Native::IsRegularFile(cache)) {
      ZT_LOG(ZT_LOG_WARNING, "File System: could not commit the cache file of '%s'.", url.c_str());
      return nullptr;
    }
  }
  // The cache is opened afresh for reading, because the download was written through the temporary
  // name.
  return Native::OpenFile(cache, MODE_READ);
}

}  // namespace ZTFileSystem

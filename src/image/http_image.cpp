#include "image/http_image.h"

#include <cctype>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "filesystem/file_system.h"
#include "filesystem/http_client.h"
#include "image/image_codec.h"

namespace ZTImage {
namespace {

bool Known(const std::string &extension) {
  return extension == "jpg" || extension == "png" || extension == "tga" || extension == "bms";
}

std::string Lower(std::string text) {
  for (char &c : text) c = char(tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of the Content-Type line, lower case, without parameters.
std::string ContentType(const std::string &header) {
  const std::string lower = Lower(header);
  // The leading "\n" means a Content-Type on the very first line is not found; only a later header
  // line matches.
  size_t at = lower.find("\ncontent-type:");
  if (at == std::string::npos) return "";
  // 14 is the length of "\ncontent-type:", so `at` now points at the value.
  at += 14;
  size_t end = lower.find_first_of(";\r\n", at);
  std::string value = lower.substr(at, end == std::string::npos ? std::string::npos : end - at);
  const size_t first = value.find_first_not_of(" \t"), last = value.find_last_not_of(" \t");
  // A value made only of blanks yields "", which the caller treats as an unknown type.
  return first == std::string::npos ? "" : value.substr(first, last - first + 1);
}

bool Fail(const char *reason, const std::string &url) {
  ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "BitmapLoader: %s - '%s'.", reason, url.c_str());
  return false;
}

}  // namespace

std::string HttpCachePath(const std::string &url) {
  std::string file = url;
  for (char &c : file)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') c = '_';
  return "cache://" + file;
}

std::string FetchHttpImage(const std::string &url) {
  std::string path = HttpCachePath(url);
  const bool typed = Known(Lower(ExtensionOf(url)));
  // A typed URL is cached under its own name, while an untyped one is cached with a suffix, so
  // only the suffixed names are worth probing.
  if (typed && ZTFileSystem::FileExists(path.c_str())) return path;
  for (const char *extension : {"jpg", "png"})
    if (!typed && ZTFileSystem::FileExists((path + "." + extension).c_str())) return path + "." + extension;

  ZTFileSystem::Http::Request request;
  request.kind = ZT_HTTP_GET;
  request.url = url.c_str();
  ZTFileSystem::Http::Reply reply;
  const int status = ZTFileSystem::Http::Perform(request, reply);
  // A negative `announced` means no length was given. Otherwise a body shorter or longer than
  // announced counts as a failed download.
  const bool complete = reply.announced < 0 || int64_t(reply.body.size()) == reply.announced;
  if (status != 200 || !complete) {
    char reason[48];
    snprintf(reason, sizeof reason, "failed to download (%i)", status);
    Fail(reason, url);
    return "";
  }
  if (!typed) {
    const std::string type = ContentType(reply.header);
    const char *extension = type == "image/jpeg" ? "jpg" : type == "image/png" ? "png" : nullptr;
    if (!extension) {
      ZT_LOG(ZT_LOG_WARNING, "failed to determine image type from HTTP header\n\n%s\n\n", reply.header.c_str());
      Fail("failed to determine image type", url);
      return "";
    }
    path += std::string(".") + extension;
  }
  // A file that cannot be opened, or a short write, deletes the file. A truncated image is then
  // never found and reused by the next call.
  zt_file_t *file = ZTFileSystem::OpenFile(path.c_str(), "w");
  const bool written = file && ZTFileSystem::WriteFile(reply.body.data(), uint32_t(reply.body.size()), file) ==
                                   uint32_t(reply.body.size());
  if (file) ZTFileSystem::CloseFile(file);
  if (!written) {
    ZT_LOG(ZT_LOG_WARNING, "BitmapLoader: %s - '%s'.", "failed to write downloaded content to cache", url.c_str());
    ZTFileSystem::DeleteFile(path.c_str());
    return "";
  }
  return path;
}

}  // namespace ZTImage

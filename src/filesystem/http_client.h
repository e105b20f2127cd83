// A small HTTP/1.0 client: one request per connection, the reply read until
// the server closes. Every wait is a bounded slice, so the cancel flag and the
// engine's shutdown stop a request within one slice, and a silent server
// fails after the idle limit instead of hanging.
//
// Usage:
//   Http::Reply reply;
//   int code = Http::Perform({ZT_HTTP_GET, "http://host/file"}, reply);
//   // code: the HTTP status, or ZT_HTTP_* failure codes (zenta.h)
//   // reply.body / reply.header / reply.announced (-1: no Content-Length)
// Edge cases: null or non-"http://" URLs, control characters, over-long URLs
// and bad ports give ZT_HTTP_BAD_URL before anything is sent; failures leave
// the reply's header and body empty.
#pragma once
#include <cstdint>
#include <string>

#include "filesystem/http_socket.h"

namespace ZTFileSystem::Http {

struct Limits {
  size_t max_header = 64 * 1024;
  int64_t max_body = 0x7fffffff;
  int idle_ms = 30000;  // without progress
  int slice_ms = 100;   // longest single wait
  size_t block = 64 * 1024;
  int max_redirects = 10;
};

struct Request {
  int kind = 0;  // 1 POST, 2 GET, 3 HEAD, 4 PUT, 5 DELETE
  const char *url = nullptr;
  const char *content_type = nullptr;  // standard header block only
  const void *body = nullptr;
  uint32_t body_length = 0;
  // When set, sent as it is in place of the standard header block.
  const char *raw_header = nullptr;
  uint32_t raw_header_length = 0;
  bool raw = false;
  const volatile int *cancel_flag = nullptr;
};

struct Reply {
  std::string header;  // as received, up to and including the empty line
  std::string body;
  int64_t announced = -1;  // Content-Length, -1 when none
  bool has_body = false;   // false for HEAD, 204, 304 and every failure
};

// The pieces of a URL; false (nothing set) when it is refused.
struct Url {
  std::string host;  // as written, with ":port" when given (the Host header)
  std::string name;  // host name without the port
  uint16_t port = 80;
  std::string path;  // without leading "/"
};
bool SplitUrl(const char *url, Url &out);

// The parsed header of a reply; false with a reason when it is refused.
struct ReplyHead {
  int status = 0;
  int64_t content_length = -1;
  bool has_location = false;
  std::string location;
};
bool ParseReplyHead(const std::string &header, const Limits &limits, ReplyHead &out, std::string &why);

// The request line and, unless raw, the standard header block.
std::string BuildRequestHead(const Request &request, const Url &url);

// Performs the request over `network` (the platform's by default).
int Perform(const Request &request, Reply &reply, const Limits &limits = Limits(),
            Network &network = PlatformNetwork());

// The program's id and version for the user agent; the engine's shutdown
// test, which cancels every request. Threads: main, at start-up.
void SetIdentity(const std::string &program_id, const std::string &program_version);
void SetShutdownCheck(bool (*is_shutting_down)());

}  // namespace ZTFileSystem::Http

/*
 * Performs HTTP/1.0 requests with one connection per hop. Perform checks the request, then for
 * each hop builds an Exchange that connects, sends the request head and body, reads and parses the
 * reply header, and then either reads the body or hands back a redirect target. Every socket wait
 * lasts one slice, and each loop checks the cancel flag and the shutdown hook between slices; an
 * idle timer is reset whenever bytes move. The program identity and the shutdown hook are
 * process-wide state, and the identity is read under a mutex each time a request head is built.
 */
#include "filesystem/http_client.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "zenta.h"

namespace ZTFileSystem::Http {
namespace {

constexpr size_t kMaxUrl = 2048;
// Caps only the up-front reserve; the body can still grow to the limit that was announced.
constexpr size_t kMaxPresize = 64u << 20;  // a hostile Content-Length reserves no more

// Guards the two identity strings, so SetIdentity can run while another thread copies them in
// BuildRequestHead.
std::mutex g_identity_mutex;
std::string g_program_id, g_program_version;
// Atomic, so any request thread reads a whole pointer even while SetShutdownCheck stores a new
// one; null means no shutdown test.
std::atomic<bool (*)()> g_is_shutting_down{nullptr};

// The method word with its trailing space, ready for the request line; null for any other kind,
// which Perform uses to reject the request.
const char *KindText(int kind) {
  switch (kind) {
    case ZT_HTTP_POST: return "POST ";
    case ZT_HTTP_GET: return "GET ";
    case ZT_HTTP_HEAD: return "HEAD ";
    case ZT_HTTP_PUT: return "PUT ";
    case ZT_HTTP_DELETE: return "DELETE ";
    default: return nullptr;
  }
}

// Flags bytes 0 to 31 and 127, so a URL or content type can never carry CR or LF into a header
// line.
bool HasControl(const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if ((unsigned char)text[i] < 32 || text[i] == 127) return true;
  return false;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// "Name:" at the start of `line`, ASCII case ignored; the value after it.
bool HeaderValue(const std::string &line, const char *name, std::string &value) {
  const size_t n = strlen(name);
  if (line.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Lower(line[i]) != Lower(name[i])) return false;
  // Only spaces and tabs are skipped, and a trailing CR is trimmed, so "Content-Length:  12\r"
  // gives "12".
  size_t start = n, end = line.size();
  while (start < end && (line[start] == ' ' || line[start] == '\t')) ++start;
  while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
  value = line.substr(start, end - start);
  return true;
}

// Lengths are compared first, so the loop never reads past the end of either string.
bool EqualsIgnoreCase(const std::string &a, const char *b) {
  if (a.size() != strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Called between slices in every loop; either the caller's flag or the engine's shutdown test
// cancels the request.
bool Cancelled(const Request &request) {
  if (request.cancel_flag && *request.cancel_flag) return true;
  bool (*check)() = g_is_shutting_down.load();
  return check && check();
}

// Finds the empty line that ends a header (carriage returns ignored), from
// `from` on; the offset just past it, or npos.
size_t HeaderEnd(const std::string &text, size_t from, bool &line_has_text) {
  // `line_has_text` carries over between calls, so a line split across two received blocks is
  // still judged as a whole.
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      // For "HTTP/1.0 200 OK\r\n\r\n", the first newline ends a line with text and resets the
      // flag; the CR is ignored, so the second newline returns 19.
      if (!line_has_text) return i + 1;
      line_has_text = false;
    } else if (c != '\r') {
      line_has_text = true;
    }
  }
  return std::string::npos;
}

// One connection's exchange; `hop` fills the reply and gives a code.
class Exchange {
 public:
  // Holds references only; Perform keeps the request, limits, network and reply alive for as long
  // as the exchange lives.
  Exchange(const Request &request, const Limits &limits, Network &network, Reply &reply)
      : request_(request), limits_(limits), network_(network), reply_(reply) {}

  // The code of this hop; ZT_HTTP_* failures, a status, or 0 after a
  // redirect (then `next_url` holds where to).
  int Run(const std::string &url_text, std::string &next_url);

 private:
  int Connect(const Url &url);
  int SendAll(const char *data, size_t bytes);
  int ReadHeader(const std::string &host);
  int ReadBody(const std::string &host, const ReplyHead &head);
  // Logs the reason and returns ZT_HTTP_REPLY_REFUSED; each caller returns that code at once.
  int Refuse(const std::string &host, const std::string &why) {
    ZT_LOG(ZT_LOG_WARNING, "HTTP reply from '%s' refused: %s.\n", host.c_str(), why.c_str());
    return ZT_HTTP_REPLY_REFUSED;
  }

  const Request &request_;
  const Limits &limits_;
  Network &network_;
  Reply &reply_;
  // Owns the connection, which closes when the exchange is destroyed at the end of its hop.
  std::unique_ptr<Socket> socket_;
  std::string pending_;  // body bytes that arrived with the header
};

int Exchange::Connect(const Url &url) {
  ConnectError error;
  // A ConnectError::Failed result leaves `socket_` null, so the loop is skipped and the generic
  // connect failure below is returned.
  socket_ = network_.Connect(url.name, url.port, error);
  if (error == ConnectError::HostNotFound) {
    ZT_LOG(ZT_LOG_WARNING, "Unable to locate host '%s'\n", url.name.c_str());
    return ZT_HTTP_HOST_NOT_FOUND;
  }
  if (error == ConnectError::NoSocket) return ZT_HTTP_NO_SOCKET;
  int64_t started = network_.Milliseconds();
  // Waits in slices of `slice_ms` until the total time since the start reaches `idle_ms`; with the
  // defaults that is about 300 waits of 100 ms each.
  while (socket_) {
    if (Cancelled(request_)) return ZT_HTTP_CANCELLED;
    const int state = socket_->AwaitConnected(limits_.slice_ms);
    if (state == 1) return 0;
    if (state < 0 || network_.Milliseconds() - started >= limits_.idle_ms) break;
  }
  ZT_LOG(ZT_LOG_WARNING, "Connect to '%s' failed.\n", url.name.c_str());
  return ZT_HTTP_CONNECT_FAILED;
}

int Exchange::SendAll(const char *data, size_t bytes) {
  // The idle timer restarts each time bytes are taken, so only a send that stays stalled for
  // `idle_ms` fails, however long the whole upload takes.
  int64_t progress = network_.Milliseconds();
  while (bytes) {
    if (Cancelled(request_)) return ZT_HTTP_CANCELLED;
    const long sent = socket_->Send(data, bytes, limits_.slice_ms);
    // A send that makes no progress and one that breaks both end as ZT_HTTP_CONNECT_FAILED.
    if (sent < 0) return ZT_HTTP_CONNECT_FAILED;
    if (sent > 0) {
      data += sent;
      bytes -= size_t(sent);
      progress = network_.Milliseconds();
    } else if (network_.Milliseconds() - progress >= limits_.idle_ms) {
      return ZT_HTTP_CONNECT_FAILED;
    }
  }
  return 0;
}

int Exchange::ReadHeader(const std::string &host) {
  std::string &header = reply_.header;
  // One reusable receive buffer of `limits_.block` bytes; only the bytes actually read are
  // appended.
  std::string block(limits_.block, '\0');
  bool line_has_text = false;
  // Scanning resumes where the last block ended, so each byte goes through HeaderEnd once.
  size_t scanned = 0;
  int64_t progress = network_.Milliseconds();
  for (;;) {
    if (Cancelled(request_)) return ZT_HTTP_CANCELLED;
    const long got = socket_->Receive(block.data(), block.size(), limits_.slice_ms);
    if (got == kIdle) {
      // An idle slice only fails the read once no bytes have arrived for `idle_ms`.
      if (network_.Milliseconds() - progress < limits_.idle_ms) continue;
      ZT_LOG(ZT_LOG_WARNING, "No reply header from '%s' within %d seconds. Closing connection.", host.c_str(),
             limits_.idle_ms / 1000);
      return ZT_HTTP_HEADER_BROKEN;
    }
    // A close before the blank line counts as a broken header, not an empty reply.
    if (got == 0) {
      ZT_LOG(ZT_LOG_WARNING, "Zero length data packet received from '%s'. Closing connection.", host.c_str());
      return ZT_HTTP_HEADER_BROKEN;
    }
    if (got < 0) {
      ZT_LOG(ZT_LOG_WARNING, "Connection to '%s' broken while reading the reply header.", host.c_str());
      return ZT_HTTP_HEADER_BROKEN;
    }
    progress = network_.Milliseconds();
    header.append(block.data(), size_t(got));
    // `end` is measured from the start of `header`, so it can be compared directly with
    // `max_header`.
    const size_t end = HeaderEnd(header, scanned, line_has_text);
    scanned = header.size();
    if (end != std::string::npos) {
      if (end > limits_.max_header) return Refuse(host, "header too long");
      // Bytes that arrived after the blank line belong to the body, so ReadBody starts from them.
      pending_ = header.substr(end);
      header.resize(end);
      return 0;
    }
    // Refuses without waiting for the blank line once the buffered header passes `max_header`.
    if (header.size() > limits_.max_header) return Refuse(host, "header too long");
  }
}

int Exchange::ReadBody(const std::string &host, const ReplyHead &head) {
  std::string &body = reply_.body;
  // Without a Content-Length, the read runs until the server closes or the body passes `max_body`.
  const int64_t limit = head.content_length >= 0 ? head.content_length : limits_.max_body;
  body = std::move(pending_);
  // The reserve is the announced length capped at kMaxPresize; 200 MiB announced reserves 64 MiB,
  // and no announced length reserves nothing.
  body.reserve(size_t(std::min<int64_t>(head.content_length >= 0 ? head.content_length : 0, kMaxPresize)));
  std::string block(limits_.block, '\0');
  int64_t progress = network_.Milliseconds();
  // Reading continues while the body is at or below the limit, so a body that has reached its
  // announced length still waits for the server to close.
  while (int64_t(body.size()) <= limit) {
    if (Cancelled(request_)) return ZT_HTTP_CANCELLED;
    const long got = socket_->Receive(block.data(), block.size(), limits_.slice_ms);
    // A return of 0 means the server closed, which is how an HTTP/1.0 body normally ends.
    if (got == 0) break;
    if (got == kIdle) {
      if (network_.Milliseconds() - progress < limits_.idle_ms) continue;
      ZT_LOG(ZT_LOG_WARNING, "No data from '%s' within %d seconds. Closing connection.", host.c_str(),
             limits_.idle_ms / 1000);
      return ZT_HTTP_BODY_BROKEN;
    }
    if (got < 0) {
      ZT_LOG(ZT_LOG_WARNING, "Connection to '%s' broken after %u body bytes.", host.c_str(), unsigned(body.size()));
      return ZT_HTTP_BODY_BROKEN;
    }
    progress = network_.Milliseconds();
    body.append(block.data(), size_t(got));
  }
  // More than announced stops the read at once: the comparison below fails.
  if (head.content_length < 0 && int64_t(body.size()) > limits_.max_body) return Refuse(host, "body too long");
  if (head.content_length >= 0 && int64_t(body.size()) != head.content_length) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                            "Content-Length in header (%d bytes) doesn't match received bytes (%d bytes).",
                            int(head.content_length), int(std::min<size_t>(body.size(), 0x7fffffff)));
    return ZT_HTTP_LENGTH_MISMATCH;
  }
  // Only a complete read marks the body as valid; Perform clears the body of any reply without
  // this mark.
  reply_.has_body = true;
  return head.status;
}

int Exchange::Run(const std::string &url_text, std::string &next_url) {
  Url url;
  // Each hop splits its own URL again, because a redirect target replaces the URL text.
  if (!SplitUrl(url_text.c_str(), url)) return ZT_HTTP_BAD_URL;
  if (int code = Connect(url)) return code;
  // The standard header block, or only the request line when `raw` is set, goes out first; the raw
  // header and then the body follow it in this order.
  const std::string head_text = BuildRequestHead(request_, url);
  if (int code = SendAll(head_text.data(), head_text.size())) return code;
  if (request_.raw && request_.raw_header_length)
    if (int code = SendAll(request_.raw_header, request_.raw_header_length)) return code;
  if (request_.body_length)
    if (int code = SendAll(static_cast<const char *>(request_.body), request_.body_length)) return code;

  // The header is read only after the whole request has been sent.
  if (int code = ReadHeader(url.name)) return code;
  ReplyHead head;
  std::string why;
  if (!ParseReplyHead(reply_.header, limits_, head, why)) return Refuse(url.name, why);
  // The announced length is recorded before the redirect and status checks, so even a non-OK reply
  // reports it.
  reply_.announced = head.content_length;
  const int status = head.status;
  // A 0 return with `next_url` set tells Perform to follow the redirect; other 3xx codes, 304
  // included, fall through to the non-OK return below.
  if (status == 301 || status == 302 || status == 303 || status == 307) {
    ZT_LOG(ZT_LOG_WARNING, "HTTP forwarding header (status code %d) received.", status);
    if (!head.has_location || head.location.empty()) return Refuse(url.name, "redirect without a Location");
    next_url = head.location[0] == '/' ? "http://" + url.host + head.location : head.location;
    ZT_LOG(ZT_LOG_WARNING, "Forwarding to '%s'..", next_url.c_str());
    return 0;
  }
  // Any other status is returned with the header kept and no body read.
  if (status != 200 && status != 204) {
    ZT_LOG(ZT_LOG_WARNING, "Non-OK HTTP header (status code %d):\n%s\n", status, reply_.header.c_str());
    return status;
  }
  // These replies have no body whatever the header announces.
  if (request_.kind == ZT_HTTP_HEAD || status == 204) {
    reply_.has_body = true;
    return status;
  }
  return ReadBody(url.name, head);
}

}  // namespace

bool SplitUrl(const char *url, Url &out) {
  if (!url || strncmp(url, "http://", 7) != 0) return false;
  const size_t length = strlen(url);
  if (length > kMaxUrl || HasControl(url, length) || strchr(url, ' ')) return false;
  const char *rest = url + 7;
  const char *slash = strchr(rest, '/');
  Url result;
  // Everything up to the first slash is the host, port included, for the Host header.
  result.host = slash ? std::string(rest, slash) : std::string(rest);
  const char *path = slash ? slash : "";
  while (*path == '/') ++path;
  result.path = path;
  // Splits at the first colon, so "h:80:1" has the port text "80:1", which the digit check
  // refuses.
  const size_t colon = result.host.find(':');
  result.name = result.host.substr(0, colon);
  if (result.name.empty()) return false;
  if (colon != std::string::npos) {
    const std::string digits = result.host.substr(colon + 1);
    // At most five digits, so strtol cannot overflow; "0" and "99999" are then refused by the
    // range check.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    const long port = strtol(digits.c_str(), nullptr, 10);
    if (port < 1 || port > 65535) return false;
    result.port = uint16_t(port);
  }
  out = std::move(result);
  return true;
}

bool ParseReplyHead(const std::string &header, const Limits &limits, ReplyHead &out, std::string &why) {
  // status-line = "HTTP/" version SP 3DIGIT [SP reason]
  if (header.find('\0') != std::string::npos) return why = "NUL in the header", false;
  // The reply must start with "HTTP/"; anything else is refused before any lines are read.
  if (header.compare(0, 5, "HTTP/") != 0) return why = "status line not HTTP", false;
  const size_t line_end = std::min(header.find('\n'), header.size());
  const size_t space = header.find(' ');
  // The first space must leave room for three digits and one more byte before the line ends.
  if (space == std::string::npos || space + 4 > line_end) return why = "no status code", false;
  const char *code = header.c_str() + space + 1;
  for (int i = 0; i < 3; ++i)
    if (code[i] < '0' || code[i] > '9') return why = "no status code", false;
  // "HTTP/1.0 2000" is refused here, since the fourth byte after the space must be a space, CR or
  // LF.
  if (code[3] != ' ' && code[3] != '\r' && code[3] != '\n') return why = "status code not three digits", false;
  ReplyHead head;
  head.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  // A status below 100 is refused; any three digits from 100 to 999 are accepted.
  if (head.status < 100) return why = "status code below 100", false;
  // Header lines, each name compared at its line's start.
  size_t start = line_end + 1;
  // Only one line is read per pass; the blank final line matches no name, and a line without a
  // colon never matches a header name.
  while (start < header.size()) {
    size_t end = header.find('\n', start);
    if (end == std::string::npos) end = header.size();
    const std::string line = header.substr(start, end - start);
    start = end + 1;
    std::string value;
    if (HeaderValue(line, "Content-Length:", value)) {
      // At most 12 digits, so strtoll cannot overflow before the `max_body` check.
      if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string::npos)
        return why = "unreadable Content-Length", false;
      const int64_t length = strtoll(value.c_str(), nullptr, 10);
      if (length > limits.max_body) return why = "Content-Length too large", false;
      // A repeated Content-Length must give the same value; "5" then "6" is refused.
      if (head.content_length >= 0 && head.content_length != length) return why = "conflicting Content-Length", false;
      head.content_length = length;
    } else if (HeaderValue(line, "Transfer-Encoding:", value)) {
      if (!EqualsIgnoreCase(value, "identity")) return why = "unsupported Transfer-Encoding", false;
    } else if (HeaderValue(line, "Location:", value) && !head.has_location) {
      // Spaces are dropped, as servers that put them in a Location mean none.
      value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
      value.erase(std::remove(value.begin(), value.end(), '\t'), value.end());
      head.has_location = true;
      head.location = value;
    }
  }
  out = std::move(head);
  return true;
}

// KindText must return non-null here, which Perform checks before any exchange starts.
std::string BuildRequestHead(const Request &request, const Url &url) {
  std::string text = KindText(request.kind);
  text += "/" + url.path + " HTTP/1.0\r\n";
  // In raw mode only the request line is built; every header line comes from `raw_header`.
  if (request.raw) return text;
  std::string id, version;
  {
    // The strings are copied under the lock, so the head is built from one consistent pair.
    std::lock_guard<std::mutex> lock(g_identity_mutex);
    id = g_program_id;
    version = g_program_version;
  }
  // A null or empty content type falls back to application/octet-stream.
  const char *type = request.content_type && *request.content_type ? request.content_type : "application/octet-stream";
  text += "Accept: */*\r\n";
  text += "User-Agent: Mozilla/5.0 (" + id + "/" + version + "; WINDOWS)\r\n";
  // Content-Length is always sent, as "0" when there is no body.
  text += "Content-Length: " + std::to_string(request.body_length) + "\r\n";
  text += "Accept-Language: en-us\r\n";
  text += "Host: " + url.host + "\r\n";
  text += std::string("Content-Type: ") + type + "\r\n\r\n";
  return text;
}

// Resets `reply` first, so no failure path returns data from an earlier call.
int Perform(const Request &request, Reply &reply, const Limits &limits, Network &network) {
  reply = Reply();
  // Rejects a bad URL scheme, control bytes in the content type, and a length given without its
  // data before any connection is made.
  if (!request.url || strncmp(request.url, "http://", 7) != 0 ||
      (request.content_type && HasControl(request.content_type, strlen(request.content_type))) ||
      (request.body_length && !request.body) || (request.raw_header_length && !request.raw_header)) {
    ZT_LOG(ZT_LOG_WARNING, "HTTP request refused: URL '%s' is not a plain http:// URL or an argument is invalid.\n",
           request.url ? request.url : "");
    return ZT_HTTP_BAD_URL;
  }
  if (!KindText(request.kind)) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Unknown http request type (#%d) for url '%s'", request.kind, request.url);
    return ZT_HTTP_UNKNOWN_KIND;
  }
  std::string url = request.url;
  // Each pass is one hop; a redirect replaces `url` and loops again.
  for (int hop = 0;; ++hop) {
    Url parts;
    if (!SplitUrl(url.c_str(), parts)) {
      ZT_LOG(ZT_LOG_WARNING, "HTTP request refused: URL '%s' is not a plain http:// URL.\n", url.c_str());
      return ZT_HTTP_BAD_URL;
    }
    if (Cancelled(request)) return ZT_HTTP_CANCELLED;
    std::string next;
    int code;
    {
      // The block ends the exchange, and closes its socket, before the next hop connects.
      Exchange exchange(request, limits, network, reply);
      code = exchange.Run(url, next);
    }
    if (code != 0) {
      // A status keeps the header (handed back for every status); failures
      // keep nothing.
      if (code < 0) reply = Reply();
      // Keeps the body only when it was read in full, for example on a 200 with the right length.
      if (!reply.has_body) reply.body.clear();
      return code;
    }
    // With max_redirects 10, hops 0 to 9 may redirect; a redirect on hop 10 is refused, so at most
    // ten redirects are followed.
    if (hop + 1 > limits.max_redirects) {
      ZT_LOG(ZT_LOG_WARNING, "HTTP reply from '%s' refused: more than %d redirects.\n", parts.name.c_str(),
             limits.max_redirects);
      reply = Reply();
      return ZT_HTTP_REPLY_REFUSED;
    }
    url = next;
    // Clears the redirect's header and announced length, so the next hop starts with an empty
    // reply.
    reply = Reply();
  }
}

// Both strings are replaced together under the mutex, so a request never sees a new id with an old
// version.
void SetIdentity(const std::string &program_id, const std::string &program_version) {
  std::lock_guard<std::mutex> lock(g_identity_mutex);
  g_program_id = program_id;
  g_program_version = program_version;
}

// Passing null removes the shutdown test; a pointer that is set is called from any request thread
// between slices.
void SetShutdownCheck(bool (*is_shutting_down)()) { g_is_shutting_down = is_shutting_down; }

}  // namespace ZTFileSystem::Http

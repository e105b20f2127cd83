// The HTTP client against a scripted server on 127.0.0.1 (hostile replies
// included), the reply parser, idle timeouts on a fake clock, and the http://
// file system's cache.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "filesystem/http_client.h"
#include "filesystem/http_system.h"
#include "fs_fixture.h"

using namespace ZTFileSystem;
using namespace std::chrono_literals;

namespace {

// Loops because send may take only part of the text. It stops silently at the first error or zero
// return. MSG_NOSIGNAL makes a peer that has already gone away give an error instead of raising
// SIGPIPE in the test process.
void SendText(int fd, const std::string &text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// Closes with a reset (RST) instead of an orderly end.
void Reset(int fd) {
  // Linger on with a zero timeout makes the close(fd) that ScriptedServer performs after the
  // handler discard unsent data and send RST. This function only sets the option.
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

// Accepts connections on 127.0.0.1 until destroyed; each reads its request
// (header and announced body) and is answered by `handler`, then closed.
class ScriptedServer {
 public:
  using Handler = std::function<void(int fd, const std::string &request)>;
  // The zeroed address leaves port 0, so bind gets a free port from the kernel, and getsockname
  // reads it back into port_. The server thread starts last, once port_ is known.
  explicit ScriptedServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  // stop_ is set before the join because Serve checks it after each 50 ms poll slice, and handlers
  // that wait on it are released the same way. The listener is closed only after the thread has
  // stopped polling it.
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  std::string Url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Returns a copy under the lock, because Serve appends from its own thread.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // Public so that handlers which hold a connection open can watch it and tests can end them
  // early.
  std::atomic<bool> stop_{false};

 private:
  // Serves one connection at a time: it reads, records, answers and closes each request before
  // accepting the next, so handlers run one after another on the server thread.
  void Serve() {
    while (!stop_) {
      pollfd entry{listener_, POLLIN, 0};
      if (poll(&entry, 1, 50) <= 0) continue;
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request = ReadRequest(fd);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      handler_(fd, request);
      close(fd);
    }
  }
  // Reads until the header end plus the announced body is in. With "\r\n\r\n" found at index 96
  // and "Content-Length: 3" before it, body_needed is 96+4+3 = 103 bytes. Only that exact spelling
  // counts, and only when it appears before the header end; otherwise the body is taken as empty.
  // It gives up after 2000 reads, 2 s of silence, or a close, and returns whatever arrived.
  static std::string ReadRequest(int fd) {
    std::string text;
    char block[4096];
    size_t body_needed = std::string::npos;
    for (int rounds = 0; rounds < 2000; ++rounds) {
      const size_t end = text.find("\r\n\r\n");
      if (end != std::string::npos && body_needed == std::string::npos) {
        const size_t at = text.find("Content-Length: ");
        body_needed = end + 4 + (at < end ? strtoul(text.c_str() + at + 16, nullptr, 10) : 0);
      }
      if (body_needed != std::string::npos && text.size() >= body_needed) break;
      pollfd entry{fd, POLLIN, 0};
      if (poll(&entry, 1, 2000) <= 0) break;
      const ssize_t n = recv(fd, block, sizeof block, 0);
      if (n <= 0) break;
      text.append(block, size_t(n));
    }
    return text;
  }

  Handler handler_;
  int listener_;
  uint16_t port_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// The url string outlives Perform, so the c_str pointer stays valid for the whole call. The result
// is either an HTTP status or one of the ZT_HTTP_* codes the tests compare against.
int Get(const std::string &url, Http::Reply &reply, int kind = ZT_HTTP_GET, const volatile int *cancel = nullptr) {
  Http::Request request;
  request.kind = kind;
  request.url = url.c_str();
  request.cancel_flag = cancel;
  return Http::Perform(request, reply);
}

class HttpTest : public ZTTest::EngineFixture {};

// name drops the port while host keeps it, a missing port means 80, and the path loses its leading
// slashes. Refused inputs are another scheme, an empty host, port 0, a port over 65535, a port
// with non-digits or no digits, CR/LF, space and DEL characters, and a 2049-character URL.
TEST_F(HttpTest, SplitsUrlsAndRefusesUnsafeOnes) {
  Http::Url url;
  ASSERT_TRUE(Http::SplitUrl("http://host:8080//a/b", url));
  EXPECT_EQ(url.name, "host");
  EXPECT_EQ(url.host, "host:8080");
  EXPECT_EQ(url.port, 8080);
  EXPECT_EQ(url.path, "a/b");
  ASSERT_TRUE(Http::SplitUrl("http://host", url));
  EXPECT_EQ(url.port, 80);
  EXPECT_EQ(url.path, "");
  const std::string too_long = "http://h/" + std::string(2040, 'a');
  for (const char *bad : {"https://host/", "http://", "http://:80/", "http://h:0/", "http://h:65536/", "http://h:8a/",
                          "http://h:/", "http://h/a\r\nX-Evil: 1", "http://h/a b", "http://h/\x7f", too_long.c_str()})
    EXPECT_FALSE(Http::SplitUrl(bad, url)) << bad;
}

// The expected string fixes the header order. A raw request yields only the request line and none
// of the standard headers.
TEST_F(HttpTest, BuildsTheStandardHeaderBlockInOrder) {
  Http::SetIdentity("game", "1.2");
  Http::Request request;
  request.kind = ZT_HTTP_PUT;
  request.body_length = 3;
  Http::Url url;
  ASSERT_TRUE(Http::SplitUrl("http://h:81/x/y", url));
  EXPECT_EQ(Http::BuildRequestHead(request, url),
            "PUT /x/y HTTP/1.0\r\nAccept: */*\r\nUser-Agent: Mozilla/5.0 (game/1.2; WINDOWS)\r\n"
            "Content-Length: 3\r\nAccept-Language: en-us\r\nHost: h:81\r\n"
            "Content-Type: application/octet-stream\r\n\r\n");
  request.raw = true;
  EXPECT_EQ(Http::BuildRequestHead(request, url), "PUT /x/y HTTP/1.0\r\n");
}

// length -1 means the reply gave no usable Content-Length. Header names match whole and
// case-insensitively, and bare LF line ends are accepted. A repeated Content-Length passes when
// equal and is refused when different. Signs, huge lengths, chunked encoding, malformed status
// codes and NUL bytes are refused. The last literal passes its length 27 so that the embedded NUL
// is kept; the plain const char* constructor would stop at it.
TEST_F(HttpTest, ParsesReplyHeadsAndRefusesHostileOnes) {
  struct Case {
    std::string header;
    bool accepted;
    int status;
    int64_t length;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n", true, 200, 12},
      {"HTTP/1.1 404\nx-content-length: 5\n\n", true, 404, -1},  // bare LF; another header's name
      {"HTTP/1.0 200 OK\r\ncontent-length:7\r\nContent-Length: 7\r\n\r\n", true, 200, 7},
      {"HTTP/1.0 200 OK\r\nTransfer-Encoding: Identity\r\n\r\n", true, 200, -1},
      {"FOO 200 OK\r\n\r\n", false, 0, 0},
      {"HTTP/1.0 99999999999 Big\r\n\r\n", false, 0, 0},
      {"HTTP/1.0 20 Short\r\n\r\n", false, 0, 0},
      {"HTTP/1.0 020 Low\r\n\r\n", false, 0, 0},
      {"HTTP/1.0\r\n\r\n", false, 0, 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: +5\r\n\r\n", false, 0, 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", false, 0, 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: 5000000000\r\n\r\n", false, 0, 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", false, 0, 0},
      {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", false, 0, 0},
      {std::string("HTTP/1.0 200 OK\r\nX: a\0b\r\n\r\n", 27), false, 0, 0},
  };
  for (const Case &c : cases) {
    Http::ReplyHead head;
    std::string why;
    EXPECT_EQ(Http::ParseReplyHead(c.header, Http::Limits(), head, why), c.accepted) << c.header;
    if (!c.accepted) continue;
    EXPECT_EQ(head.status, c.status) << c.header;
    EXPECT_EQ(head.content_length, c.length) << c.header;
  }
  Http::ReplyHead head;
  std::string why;
  ASSERT_TRUE(
      Http::ParseReplyHead("HTTP/1.0 302 Found\r\nLocation:  http://h/a b \r\n\r\n", Http::Limits(), head, why));
  EXPECT_EQ(head.location, "http://h/ab");
}

TEST_F(HttpTest, RequestsGoOutByteExactAndBodiesComeBack) {
  Http::SetIdentity("game", "1.0");
  // Every seventh byte holds the low byte of its index and the rest stay zero, so the 1 MiB body
  // carries NULs and a pattern that any lost or shifted byte would break.
  std::string big(1 << 20, '\0');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = char(i);
  ScriptedServer server([&](int fd, const std::string &request) {
    // rfind(x, 0) == 0 is a starts-with test on the request line. Requests that match no branch
    // get no reply and are just closed.
    if (request.rfind("GET /len", 0) == 0)
      SendText(fd, "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    else if (request.rfind("GET /nolen", 0) == 0)
      SendText(fd, "HTTP/1.0 200 OK\r\n\r\n" + big);
    else if (request.rfind("HEAD ", 0) == 0)
      SendText(fd, "HTTP/1.0 200 OK\r\nContent-Length: 99\r\n\r\n");
    else if (request.rfind("GET /missing", 0) == 0)
      SendText(fd, "HTTP/1.0 404 Not Found\r\nX-Why: gone\r\n\r\nbody");
    else if (request.rfind("GET /moved", 0) == 0)
      SendText(fd, "HTTP/1.0 302 Found\r\nLocation: /len\r\n\r\n");
    else if (request.rfind("GET /loop", 0) == 0)
      SendText(fd, "HTTP/1.0 301 Moved\r\nLocation: /loop\r\n\r\n");
    else if (request.rfind("POST ", 0) == 0)
      SendText(fd, "HTTP/1.0 200 OK\r\n\r\n" + request.substr(request.find("\r\n\r\n") + 4));
  });
  Http::Reply reply;
  EXPECT_EQ(Get(server.Url("/len"), reply), 200);
  EXPECT_EQ(reply.body, "hello");
  EXPECT_EQ(reply.announced, 5);
  EXPECT_EQ(Get(server.Url("/nolen"), reply), 200);
  EXPECT_EQ(reply.body, big);
  // Without Content-Length the body is read until the server closes, and announced stays -1.
  EXPECT_EQ(reply.announced, -1);
  EXPECT_EQ(Get(server.Url("/head"), reply, ZT_HTTP_HEAD), 200);
  // For HEAD, has_body is set with an empty body while announced still carries the 99 from the
  // header.
  EXPECT_TRUE(reply.has_body);
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(reply.announced, 99);
  EXPECT_EQ(Get(server.Url("/missing"), reply), 404);
  EXPECT_NE(reply.header.find("X-Why: gone"), std::string::npos);
  // An error status keeps its header but returns no body, even though the server sent "body".
  EXPECT_FALSE(reply.has_body);
  // The relative Location "/len" resolves against the same server, so the redirect ends at the
  // "hello" reply.
  EXPECT_EQ(Get(server.Url("/moved"), reply), 200);
  EXPECT_EQ(reply.body, "hello");
  const size_t before = server.Requests().size();
  EXPECT_EQ(Get(server.Url("/loop"), reply), ZT_HTTP_REPLY_REFUSED);
  EXPECT_EQ(server.Requests().size() - before, 11u);  // the first and ten redirects

  Http::Request post;
  post.kind = ZT_HTTP_POST;
  const std::string url = server.Url("/p");
  post.url = url.c_str();
  post.body = big.data();
  post.body_length = uint32_t(big.size());
  EXPECT_EQ(Http::Perform(post, reply), 200);
  EXPECT_EQ(reply.body, big);
  const std::string sent = server.Requests().back();
  EXPECT_EQ(
      sent.substr(0, sent.find("\r\n\r\n") + 4),
      "POST /p HTTP/1.0\r\nAccept: */*\r\nUser-Agent: Mozilla/5.0 (game/1.0; WINDOWS)\r\nContent-Length: 1048576\r\n"
      "Accept-Language: en-us\r\nHost: 127.0.0.1:" +
          url.substr(17, url.find('/', 7) - 17) + "\r\nContent-Type: application/octet-stream\r\n\r\n");
}

// The cases cover short and over-long bodies, a reset during the body or the header, an orderly
// close inside the header, about 1 MiB of header lines or a single 1 MiB line with no end, a huge
// length, chunked encoding, a bad status line, a redirect without or with an https Location, and
// 204/304 replies that announce 40 bytes yet must succeed without waiting for them.
TEST_F(HttpTest, HostileRepliesGiveClearCodes) {
  struct Case {
    const char *path;
    std::function<void(int)> reply;
    int code;
  } cases[] = {
      {"/short", [](int fd) { SendText(fd, "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789"); },
       ZT_HTTP_LENGTH_MISMATCH},
      {"/long", [](int fd) { SendText(fd, "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n" + std::string(1000, 'x')); },
       ZT_HTTP_LENGTH_MISMATCH},
      {"/reset-body",
       [](int fd) {
         SendText(fd, "HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'x'));
         usleep(100000);
         Reset(fd);
       },
       ZT_HTTP_BODY_BROKEN},
      {"/reset-header",
       [](int fd) {
         SendText(fd, "HTTP/1.0 200 OK\r\nX-A");
         usleep(100000);
         Reset(fd);
       },
       ZT_HTTP_HEADER_BROKEN},
      {"/closed-header", [](int fd) { SendText(fd, "HTTP/1.0 200 OK\r\n"); }, ZT_HTTP_HEADER_BROKEN},
      {"/endless",
       [](int fd) {
         for (int i = 0; i < 256; ++i) SendText(fd, "X-Filler: " + std::string(4096, 'f') + "\r\n");
       },
       ZT_HTTP_REPLY_REFUSED},
      {"/one-line", [](int fd) { SendText(fd, "HTTP/1.0 200 OK\r\nX: " + std::string(1 << 20, 'f')); },
       ZT_HTTP_REPLY_REFUSED},
      {"/huge", [](int fd) { SendText(fd, "HTTP/1.0 200 OK\r\nContent-Length: 5000000000\r\n\r\nabc"); },
       ZT_HTTP_REPLY_REFUSED},
      {"/chunked",
       [](int fd) { SendText(fd, "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"); },
       ZT_HTTP_REPLY_REFUSED},
      {"/foo", [](int fd) { SendText(fd, "FOO 200\r\n\r\nabc"); }, ZT_HTTP_REPLY_REFUSED},
      {"/no-location", [](int fd) { SendText(fd, "HTTP/1.0 302 Found\r\n\r\n"); }, ZT_HTTP_REPLY_REFUSED},
      {"/secure", [](int fd) { SendText(fd, "HTTP/1.0 302 Found\r\nLocation: https://h/\r\n\r\n"); }, ZT_HTTP_BAD_URL},
      {"/no-content", [](int fd) { SendText(fd, "HTTP/1.0 204 No Content\r\nContent-Length: 40\r\n\r\n"); }, 204},
      {"/not-modified", [](int fd) { SendText(fd, "HTTP/1.0 304 Not Modified\r\nContent-Length: 40\r\n\r\n"); }, 304},
  };
  // Handlers run serially on the server thread, so setting current under the mutex before each Get
  // gives that connection the case the loop is on.
  std::mutex mutex;
  const Case *current = nullptr;
  ScriptedServer server([&](int fd, const std::string &) {
    std::lock_guard<std::mutex> lock(mutex);
    current->reply(fd);
  });
  for (const Case &c : cases) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      current = &c;
    }
    Http::Reply reply;
    EXPECT_EQ(Get(server.Url(c.path), reply), c.code) << c.path;
    // For failure codes, the reply must be left fully empty rather than half filled.
    if (c.code < 0) {
      EXPECT_TRUE(reply.body.empty() && reply.header.empty() && !reply.has_body) << c.path;
    }
  }
  Http::Reply reply;
  // https is refused before any connection; kind 9 is unknown. Nothing listens on loopback port 1,
  // and the reserved .invalid name never resolves.
  EXPECT_EQ(Get("https://127.0.0.1/", reply), ZT_HTTP_BAD_URL);
  EXPECT_EQ(Get(server.Url("/x"), reply, 9), ZT_HTTP_UNKNOWN_KIND);
  EXPECT_EQ(Get("http://127.0.0.1:1/", reply), ZT_HTTP_CONNECT_FAILED);
  EXPECT_EQ(Get("http://nothing.invalid/", reply), ZT_HTTP_HOST_NOT_FOUND);
}

// The handler holds the connection without replying until stop_. Cancel is raised after 500 ms,
// and Perform must return within 1 s, so it has to check the flag between waits instead of
// blocking on the socket.
TEST_F(HttpTest, CancelStopsASilentServerWithinASlice) {
  ScriptedServer server([&](int, const std::string &) {
    while (!server.stop_) std::this_thread::sleep_for(10ms);
  });
  volatile int cancel = 0;
  std::thread setter([&] {
    std::this_thread::sleep_for(500ms);
    cancel = 1;
  });
  const auto started = std::chrono::steady_clock::now();
  Http::Reply reply;
  EXPECT_EQ(Get(server.Url("/silent"), reply, ZT_HTTP_GET, &cancel), ZT_HTTP_CANCELLED);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms);
  setter.join();
  // Releases the handler now rather than waiting for the destructor.
  server.stop_ = true;
}

TEST_F(HttpTest, CancelStopsAConnectionThatNeverCompletes) {
  // A listener that accepts nothing with its backlog full: further connects
  // hang in the handshake.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
  listen(listener, 0);
  std::vector<int> queued;
  for (int i = 0; i < 8; ++i) {
    // Non-blocking, so these queue-filling connects return at once instead of hanging the test.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    queued.push_back(fd);
  }
  volatile int cancel = 0;
  std::thread setter([&] {
    std::this_thread::sleep_for(500ms);
    cancel = 1;
  });
  const auto started = std::chrono::steady_clock::now();
  Http::Reply reply;
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  EXPECT_EQ(Get(url, reply, ZT_HTTP_GET, &cancel), ZT_HTTP_CANCELLED);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms);
  setter.join();
  // Closing the queued sockets and the listener ends the stalled handshakes.
  for (int fd : queued) close(fd);
  close(listener);
}

// A socket that never answers on a clock that jumps one slice per wait.
class SilentNetwork : public Http::Network {
 public:
  // connect_after counts AwaitConnected calls until the connection is reported; reply is the
  // script that Receive hands out.
  explicit SilentNetwork(int connect_after, std::string reply)
      : connect_after_(connect_after), reply_(std::move(reply)) {}
  class SilentSocket : public Http::Socket {
   public:
    explicit SilentSocket(SilentNetwork &network) : network_(network) {}
    // Each call advances the fake clock by one slice and reports 1 only once the countdown reaches
    // zero, so 1000000 never connects within the limit.
    int AwaitConnected(int slice_ms) override {
      network_.now += slice_ms;
      return --network_.connect_after_ <= 0 ? 1 : 0;
    }
    long Send(const void *, size_t bytes, int) override { return long(bytes); }
    // Serves the scripted reply in pieces as large as the buffer allows. After that, each call
    // idles one slice on the clock, counts a wait, and returns kIdle to say nothing arrived.
    long Receive(void *buffer, size_t bytes, int slice_ms) override {
      if (!network_.reply_.empty()) {
        const size_t n = std::min(bytes, network_.reply_.size());
        memcpy(buffer, network_.reply_.data(), n);
        network_.reply_.erase(0, n);
        return long(n);
      }
      network_.now += slice_ms;
      ++network_.waits;
      return Http::kIdle;
    }
    SilentNetwork &network_;
  };
  // Always succeeds, so no real network is touched.
  std::unique_ptr<Http::Socket> Connect(const std::string &, uint16_t, Http::ConnectError &error) override {
    error = Http::ConnectError::None;
    return std::make_unique<SilentSocket>(*this);
  }
  int64_t Milliseconds() override { return now; }
  int64_t now = 0;
  int waits = 0;
  int connect_after_;
  std::string reply_;
};

// Each case stalls in a different stage: connecting, inside the header, and inside a body without
// length. The fake clock must end between 30000 and 30200 ms, so every stage gives up after 30 s
// without progress and overshoots only slightly.
TEST_F(HttpTest, ThirtySecondsWithoutProgressFailEachStage) {
  struct Case {
    int connect_after;
    const char *reply;
    int code;
  } cases[] = {{1000000, "", ZT_HTTP_CONNECT_FAILED},
               {1, "HTTP/1.0 200 OK\r\n", ZT_HTTP_HEADER_BROKEN},
               {1, "HTTP/1.0 200 OK\r\n\r\npartial", ZT_HTTP_BODY_BROKEN}};
  for (const Case &c : cases) {
    SilentNetwork network(c.connect_after, c.reply);
    Http::Request request;
    request.kind = ZT_HTTP_GET;
    request.url = "http://silent/";
    Http::Reply reply;
    EXPECT_EQ(Http::Perform(request, reply, Http::Limits(), network), c.code) << c.reply;
    EXPECT_GE(network.now, 30000) << c.reply;
    EXPECT_LE(network.now, 30200) << c.reply;
  }
}

class HttpCacheTest : public ZTTest::FileSystemFixture {
 protected:
  // The fixture places the user cache under this path. directory_iterator throws if the folder is
  // missing, so the tests rely on it existing even before any download.
  std::vector<std::string> CacheFolder() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(Native("appdata/Studio/Game/cache")))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(HttpCacheTest, CacheNamesKeepAReadablePartAndAHashOfTheWholeUrl) {
  EXPECT_EQ(HttpCacheName("http://a/b_c").substr(0, 13), "http___a_b_c-");
  EXPECT_NE(HttpCacheName("http://a/b_c"), HttpCacheName("http://a/b/c"));
  EXPECT_NE(HttpCacheName("http://a/B"), HttpCacheName("http://a/b"));
  const std::string long_name = HttpCacheName("http://a/" + std::string(500, 'x'));
  EXPECT_EQ(long_name.size(), 96u + 17u);
  EXPECT_EQ(HttpCacheName(""), "-cbf29ce484222325");  // the FNV-1a offset basis
}

// Modes 1 to 3 (404, short body, reset without length) each make Open fail and leave the cache
// folder empty. Then a 3 MiB file downloads once: the second Open is served from the cache with no
// new request.
TEST_F(HttpCacheTest, DownloadsOnceCommitsWholeFilesAndKeepsFailuresOut) {
  std::atomic<int> mode{0};
  const std::string content(3 << 20, 'z');
  ScriptedServer server([&](int fd, const std::string &) {
    switch (mode.load()) {
      case 0:
        SendText(fd, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content);
        break;
      case 1: SendText(fd, "HTTP/1.0 404 Not Found\r\n\r\n"); break;
      case 2: SendText(fd, "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nabc"); break;
      case 3:
        SendText(fd, "HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'x'));
        usleep(100000);
        Reset(fd);
        break;
    }
  });
  HTTPSystem system;
  const std::string url = server.Url("/big.bin");
  for (int failing : {1, 2, 3}) {
    mode = failing;
    EXPECT_EQ(system.Open(SCHEME_HTTP, url, MODE_READ), nullptr) << failing;
    EXPECT_TRUE(CacheFolder().empty()) << failing;
  }
  mode = 0;
  const size_t before = server.Requests().size();
  for (int round = 0; round < 2; ++round) {
    File *file = system.Open(SCHEME_HTTP, url, MODE_READ);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, int64_t(content.size()));
    system.Close(file);
  }
  EXPECT_EQ(server.Requests().size() - before, 1u);
  EXPECT_EQ(CacheFolder(), std::vector<std::string>{HttpCacheName(url)});
  EXPECT_TRUE(system.Exists(SCHEME_HTTP, url));
  EXPECT_FALSE(system.GetFileInfo(SCHEME_HTTP, url, nullptr));
  EXPECT_TRUE(Reported("File System: GetFileInfo() is not implemented for files in 'http://' on HTTP."));

  // A commit that cannot rename (a folder holds the cache name) leaves
  // neither a cache file nor its temporary.
  const std::string blocked = server.Url("/blocked");
  // A folder under the cache name blocks the commit. The two remaining entries are big.bin's cache
  // file and that folder, so no temporary is left behind.
  std::filesystem::create_directory(Native("appdata/Studio/Game/cache/" + HttpCacheName(blocked)));
  EXPECT_EQ(system.Open(SCHEME_HTTP, blocked, MODE_READ), nullptr);
  EXPECT_EQ(CacheFolder().size(), 2u);
}

// The reply has no Content-Length, and each thread asks for one byte more than the content. A
// count equal to the content size proves that both readers got the file whole and exactly its
// length, while the folder ends with a single cache file.
TEST_F(HttpCacheTest, TwoThreadsOpeningANewUrlBothReadItWhole) {
  const std::string content(1 << 20, 'q');
  ScriptedServer server([&](int fd, const std::string &) { SendText(fd, "HTTP/1.0 200 OK\r\n\r\n" + content); });
  HTTPSystem system;
  const std::string url = server.Url("/shared");
  std::atomic<int> whole{0};
  auto open = [&] {
    File *file = system.Open(SCHEME_HTTP, url, MODE_READ);
    if (!file) return;
    std::string read(content.size() + 1, '\0');
    if (file->Read(read.data(), uint32_t(read.size())) == content.size() &&
        read.compare(0, content.size(), content) == 0)
      ++whole;
    system.Close(file);
  };
  std::thread a(open), b(open);
  a.join();
  b.join();
  EXPECT_EQ(whole, 2);
  EXPECT_EQ(CacheFolder(), std::vector<std::string>{HttpCacheName(url)});
}

}  // namespace

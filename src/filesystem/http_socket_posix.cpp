/*
 * Implements the socket interface with POSIX calls for IPv4 TCP. PosixNetwork resolves a name,
 * creates a non-blocking socket and starts the connect; PosixSocket then waits with poll for at
 * most one slice before each connect check, send or receive. A poll result of zero becomes "still
 * connecting", a zero-byte send, or kIdle, so callers can check for cancellation between slices.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "filesystem/http_socket.h"

namespace ZTFileSystem::Http {
namespace {

// Waits for `events` on the socket: >0 ready, 0 not within the slice.
int Wait(int fd, short events, int slice_ms) {
  pollfd entry{fd, events, 0};
  int result;
  // poll is retried when a signal interrupts it, so an interrupt never looks like an error or an
  // early timeout.
  do result = poll(&entry, 1, slice_ms);
  while (result < 0 && errno == EINTR);
  return result;
}

class PosixSocket : public Socket {
 public:
  explicit PosixSocket(int fd) : fd_(fd) {}
  // The socket owns the descriptor and closes it when destroyed.
  ~PosixSocket() override { close(fd_); }

  int AwaitConnected(int slice_ms) override {
    const int ready = Wait(fd_, POLLOUT, slice_ms);
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    int error = 0;
    socklen_t length = sizeof error;
    // Writable only means the connect attempt finished; SO_ERROR tells whether it succeeded.
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return -1;
    return 1;
  }

  long Send(const void *data, size_t bytes, int slice_ms) override {
    const int ready = Wait(fd_, POLLOUT, slice_ms);
    if (ready < 0) return kBroken;
    if (ready == 0) return 0;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
    const ssize_t sent = send(fd_, data, bytes, MSG_NOSIGNAL);
    if (sent >= 0) return long(sent);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : kBroken;
  }

  long Receive(void *buffer, size_t bytes, int slice_ms) override {
    const int ready = Wait(fd_, POLLIN, slice_ms);
    if (ready < 0) return kBroken;
    if (ready == 0) return kIdle;
    const ssize_t got = recv(fd_, buffer, bytes, 0);
    // A return of 0 from recv passes through as "peer closed", which ReadBody treats as the end of
    // the body.
    if (got >= 0) return long(got);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kIdle : kBroken;
  }

 private:
  int fd_;
};

class PosixNetwork : public Network {
 public:
  std::unique_ptr<Socket> Connect(const std::string &host, uint16_t port, ConnectError &error) override {
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // Only IPv4 addresses are asked for, and only the first result is used.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
      error = ConnectError::HostNotFound;
      return nullptr;
    }
    sockaddr_in address = *reinterpret_cast<sockaddr_in *>(found->ai_addr);
    freeaddrinfo(found);
    // The resolver was not given a service, so the port is set after copying the address.
    address.sin_port = htons(port);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
      error = ConnectError::NoSocket;
      return nullptr;
    }
    // The socket object is made before the flags are set, so the descriptor is closed on the
    // failure return below.
    auto result = std::make_unique<PosixSocket>(fd);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // EINPROGRESS is the normal non-blocking result; AwaitConnected finishes the connection.
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
      error = ConnectError::Failed;
      return nullptr;
    }
    error = ConnectError::None;
    return result;
  }

  int64_t Milliseconds() override {
    using namespace std::chrono;
    // A steady clock, so idle timers are not affected when the wall clock is changed.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

}  // namespace

Network &PlatformNetwork() {
  static PosixNetwork network;
  return network;
}

}  // namespace ZTFileSystem::Http

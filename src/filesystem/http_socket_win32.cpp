#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <mutex>

#include "filesystem/http_socket.h"

namespace ZTFileSystem::Http {
namespace {

// Winsock 1.1 is all the client needs; started once for the process.
bool StartWinsock() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    WSADATA data;
    started = WSAStartup(MAKEWORD(1, 1), &data) == 0;
  });
  return started;
}

timeval Slice(int slice_ms) { return timeval{slice_ms / 1000, (slice_ms % 1000) * 1000}; }

class WinsockSocket : public Socket {
 public:
  explicit WinsockSocket(SOCKET s) : socket_(s) {}
  ~WinsockSocket() override { closesocket(socket_); }

  int AwaitConnected(int slice_ms) override {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket_, &writable);
    FD_SET(socket_, &failed);
    timeval slice = Slice(slice_ms);
    const int ready = select(0, nullptr, &writable, &failed, &slice);
    if (ready == SOCKET_ERROR || FD_ISSET(socket_, &failed)) return -1;
    if (ready == 0) return 0;
    int error = 0;
    int length = sizeof error;
    if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length) != 0 || error != 0)
      return -1;
    // Connected: reads from now on block for at most a slice (SO_RCVTIMEO).
    // Under Wine a select before recv turns a reset into a zero-byte read,
    // while a timed blocking recv reports WSAECONNRESET.
    SetBlocking(true);
    return 1;
  }

  long Send(const void *data, size_t bytes, int slice_ms) override {
    if (!WaitWritable(slice_ms)) return 0;
    const int chunk = bytes > (1u << 30) ? (1 << 30) : int(bytes);
    // Non-blocking for the call, so it takes what fits and never waits.
    SetBlocking(false);
    const int sent = send(socket_, static_cast<const char *>(data), chunk, 0);
    const int error = sent == SOCKET_ERROR ? WSAGetLastError() : 0;
    SetBlocking(true);
    if (sent != SOCKET_ERROR) return sent;
    return error == WSAEWOULDBLOCK ? 0 : kBroken;
  }

  long Receive(void *buffer, size_t bytes, int slice_ms) override {
    if (slice_ms != receive_slice_) {
      const DWORD timeout = DWORD(slice_ms > 0 ? slice_ms : 1);
      setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout);
      receive_slice_ = slice_ms;
    }
    const int chunk = bytes > (1u << 30) ? (1 << 30) : int(bytes);
    const int got = recv(socket_, static_cast<char *>(buffer), chunk, 0);
    if (got != SOCKET_ERROR) return got;
    const int error = WSAGetLastError();
    return error == WSAETIMEDOUT || error == WSAEWOULDBLOCK ? kIdle : kBroken;
  }

 private:
  void SetBlocking(bool blocking) {
    u_long non_blocking = blocking ? 0 : 1;
    ioctlsocket(socket_, FIONBIO, &non_blocking);
  }

  // True when the socket can take bytes, or is in error (send then says so).
  bool WaitWritable(int slice_ms) {
    fd_set set, failed;
    FD_ZERO(&set);
    FD_ZERO(&failed);
    FD_SET(socket_, &set);
    FD_SET(socket_, &failed);
    timeval slice = Slice(slice_ms);
    return select(0, nullptr, &set, &failed, &slice) != 0;
  }

  int receive_slice_ = -1;
  SOCKET socket_;
};

class WinsockNetwork : public Network {
 public:
  std::unique_ptr<Socket> Connect(const std::string &host, uint16_t port, ConnectError &error) override {
    if (!StartWinsock()) {
      error = ConnectError::NoSocket;
      return nullptr;
    }
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
      error = ConnectError::HostNotFound;
      return nullptr;
    }
    sockaddr_in address = *reinterpret_cast<sockaddr_in *>(found->ai_addr);
    freeaddrinfo(found);
    address.sin_port = htons(port);
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
      error = ConnectError::NoSocket;
      return nullptr;
    }
    auto result = std::make_unique<WinsockSocket>(s);
    u_long non_blocking = 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
    if (connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == SOCKET_ERROR &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
      error = ConnectError::Failed;
      return nullptr;
    }
    error = ConnectError::None;
    return result;
  }

  int64_t Milliseconds() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

}  // namespace

Network &PlatformNetwork() {
  static WinsockNetwork network;
  return network;
}

}  // namespace ZTFileSystem::Http

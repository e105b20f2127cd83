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
  WinsockSocket(SOCKET s, const sockaddr_in &address) : socket_(s), address_(address) {}
  ~WinsockSocket() override { closesocket(socket_); }

  int AwaitConnected(int slice_ms) override {
    // Asking connect again answers at once; under Wine a select on a
    // connecting socket costs a millisecond or more even on loopback, so a
    // few quick asks come first.
    for (int probe = 0; probe < 16; ++probe) {
      if (connect(socket_, reinterpret_cast<const sockaddr *>(&address_), sizeof address_) == 0) return 1;
      const int error = WSAGetLastError();
      if (error == WSAEISCONN) return 1;
      if (error != WSAEALREADY && error != WSAEWOULDBLOCK && error != WSAEINVAL) return -1;
      Sleep(0);
    }
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket_, &writable);
    FD_SET(socket_, &failed);
    timeval slice = Slice(slice_ms);
    // Winsock reports a failed connection in the exception set.
    const int ready = select(0, nullptr, &writable, &failed, &slice);
    if (ready == SOCKET_ERROR || FD_ISSET(socket_, &failed)) return -1;
    return ready == 0 ? 0 : 1;
  }

  long Send(const void *data, size_t bytes, int slice_ms) override {
    // Non-blocking, so a send takes what fits and never waits; the wait for
    // room is a bounded select, only when the first try found none.
    SetBlocking(false);
    const int chunk = bytes > (1u << 30) ? (1 << 30) : int(bytes);
    int sent = send(socket_, static_cast<const char *>(data), chunk, 0);
    if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      if (!WaitWritable(slice_ms)) return 0;
      sent = send(socket_, static_cast<const char *>(data), chunk, 0);
    }
    if (sent != SOCKET_ERROR) return sent;
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : kBroken;
  }

  long Receive(void *buffer, size_t bytes, int slice_ms) override {
    // Reads block for at most a slice (SO_RCVTIMEO). Under Wine a select
    // before recv turns a reset into a zero-byte read, while a timed
    // blocking recv reports WSAECONNRESET.
    SetBlocking(true);
    SetReceiveSlice(slice_ms);
    const int chunk = bytes > (1u << 30) ? (1 << 30) : int(bytes);
    const int got = recv(socket_, static_cast<char *>(buffer), chunk, 0);
    if (got != SOCKET_ERROR) return got;
    const int error = WSAGetLastError();
    return error == WSAETIMEDOUT || error == WSAEWOULDBLOCK ? kIdle : kBroken;
  }

  void SetReceiveSlice(int slice_ms) {
    if (slice_ms == receive_slice_) return;
    const DWORD timeout = DWORD(slice_ms > 0 ? slice_ms : 1);
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout);
    receive_slice_ = slice_ms;
  }

 private:
  void SetBlocking(bool blocking) {
    if (blocking == blocking_) return;
    u_long non_blocking = blocking ? 0 : 1;
    ioctlsocket(socket_, FIONBIO, &non_blocking);
    blocking_ = blocking;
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

  bool blocking_ = false;  // connections start non-blocking
  int receive_slice_ = -1;
  SOCKET socket_;
  sockaddr_in address_;  // asked again while connecting
};

// A dotted IPv4 address needs no resolver round trip.
bool Resolve(const std::string &host, sockaddr_in &address) {
  address.sin_family = AF_INET;
  const unsigned long literal = inet_addr(host.c_str());
  if (literal != INADDR_NONE || host == "255.255.255.255") {
    address.sin_addr.s_addr = literal;
    return true;
  }
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  address = *reinterpret_cast<sockaddr_in *>(found->ai_addr);
  freeaddrinfo(found);
  return true;
}

class WinsockNetwork : public Network {
 public:
  std::unique_ptr<Socket> Connect(const std::string &host, uint16_t port, ConnectError &error) override {
    if (!StartWinsock()) {
      error = ConnectError::NoSocket;
      return nullptr;
    }
    sockaddr_in address{};
    if (!Resolve(host, address)) {
      error = ConnectError::HostNotFound;
      return nullptr;
    }
    address.sin_port = htons(port);
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
      error = ConnectError::NoSocket;
      return nullptr;
    }
    auto result = std::make_unique<WinsockSocket>(s, address);
    result->SetReceiveSlice(100);  // the usual slice, set before any read needs it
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

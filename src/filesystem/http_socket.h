// The few socket operations the HTTP client needs, one implementation per
// build: Winsock 1.1 in the product (http_socket_win32.cpp), BSD sockets for
// host tests and tools (http_socket_posix.cpp). Every wait is bounded by the
// caller's slice, so a request can look at its cancel flag between waits: a
// blocked recv or connect would never see it.
//
// Usage:
//   ConnectError error;
//   auto socket = PlatformNetwork().Connect("example.org", 80, error);
//   while (socket->AwaitConnected(100) == 0) { /* check cancel */ }
//   socket->Send(data, n, 100);          // may take fewer bytes: loop
//   socket->Receive(block, 65536, 100);  // bytes, 0 closed, kIdle, kBroken
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ZTFileSystem::Http {

constexpr long kBroken = -1;  // reset or failed
constexpr long kIdle = -2;    // nothing happened within the slice

// Threads: any; one socket is used by one thread.
class Socket {
 public:
  virtual ~Socket() = default;
  // 1 connected, 0 still connecting after `slice_ms`, -1 refused or failed.
  virtual int AwaitConnected(int slice_ms) = 0;
  // Bytes taken (0 when the peer reads nothing within the slice) or kBroken.
  virtual long Send(const void *data, size_t bytes, int slice_ms) = 0;
  // Bytes read, 0 when the peer closed, kIdle or kBroken.
  virtual long Receive(void *buffer, size_t bytes, int slice_ms) = 0;
};

enum class ConnectError { None, HostNotFound, NoSocket, Failed };

// Threads: any.
class Network {
 public:
  virtual ~Network() = default;
  // Resolves the host and starts a non-blocking connection to its first
  // address; null with the reason when that fails at once.
  virtual std::unique_ptr<Socket> Connect(const std::string &host, uint16_t port, ConnectError &error) = 0;
  virtual int64_t Milliseconds() = 0;  // monotonic, for timeouts
};

// The operating system's sockets (Winsock is started once, on first use).
Network &PlatformNetwork();

}  // namespace ZTFileSystem::Http

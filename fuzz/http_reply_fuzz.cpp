// Hostile HTTP replies through a fake socket: the first byte picks the
// request kind and how the connection ends, the second the largest chunk a
// receive hands over; the rest is what the server sends, on every connection
// (so a redirect meets the same reply again). Small limits make the header,
// body and redirect bounds reachable.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "filesystem/http_client.h"
#include "fuzz_engine.h"
#include "zenta.h"

using namespace ZTFileSystem;

namespace {

class ReplayNetwork : public Http::Network {
 public:
  ReplayNetwork(const uint8_t *data, size_t size, size_t chunk, bool reset_at_end, bool idle_between)
      : data_(data), size_(size), chunk_(chunk), reset_at_end_(reset_at_end), idle_between_(idle_between) {}

  class ReplaySocket : public Http::Socket {
   public:
    explicit ReplaySocket(ReplayNetwork &network) : network_(network) {}
    int AwaitConnected(int) override { return 1; }
    long Send(const void *, size_t bytes, int) override { return long(bytes); }
    long Receive(void *buffer, size_t bytes, int slice_ms) override {
      if (network_.idle_between_ && (idle_ = !idle_)) {
        network_.now_ += slice_ms;
        return Http::kIdle;
      }
      if (position_ >= network_.size_) return network_.reset_at_end_ ? Http::kBroken : 0;
      // Chunk sizes come from the reply's own bytes, up to the chosen maximum.
      size_t n = 1 + network_.data_[position_] % network_.chunk_;
      n = std::min({n, bytes, network_.size_ - position_});
      memcpy(buffer, network_.data_ + position_, n);
      position_ += n;
      return long(n);
    }

   private:
    ReplayNetwork &network_;
    size_t position_ = 0;
    bool idle_ = false;
  };

  std::unique_ptr<Http::Socket> Connect(const std::string &, uint16_t, Http::ConnectError &error) override {
    error = Http::ConnectError::None;
    return std::make_unique<ReplaySocket>(*this);
  }
  int64_t Milliseconds() override { return now_; }

 private:
  const uint8_t *data_;
  size_t size_, chunk_;
  bool reset_at_end_, idle_between_;
  int64_t now_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  ReplayNetwork network(data + 2, size - 2, 1 + data[1] % 200, mode & 1, mode & 2);
  Http::Limits limits;
  limits.max_header = 512;
  limits.max_body = 2048;
  limits.idle_ms = 300;
  limits.block = 97;
  limits.max_redirects = 3;
  Http::Request request;
  request.kind = (mode & 4) ? ZT_HTTP_HEAD : ZT_HTTP_GET;
  request.url = "http://fuzz.test/a";
  Http::Reply reply;
  const int code = Http::Perform(request, reply, limits, network);

  if (code < 0 && (reply.has_body || !reply.body.empty() || !reply.header.empty())) __builtin_trap();
  if (!reply.has_body && !reply.body.empty()) __builtin_trap();
  if (int64_t(reply.body.size()) > limits.max_body) __builtin_trap();
  if (reply.header.size() > limits.max_header) __builtin_trap();
  if (code == 200 && reply.has_body && request.kind == ZT_HTTP_GET && reply.announced >= 0 &&
      int64_t(reply.body.size()) != reply.announced)
    __builtin_trap();
  if (code > 0 && (code < 100 || code > 999)) __builtin_trap();
  return 0;
}

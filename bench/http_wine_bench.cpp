// The HTTP client under Wine against a plain Winsock reader of the same
// server and run (64 KB per recv, no checks): a 32 MB download and 200 GETs
// of a 100-byte file. Prints "name client_ms baseline_ms" lines for
// http_wine_bench.py, which serves the files and prints the ratios.
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "filesystem/http_client.h"
#include "zenta.h"

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The baseline: one blocking socket, the request in one send, 64 KB reads.
size_t PlainGet(int port, const char *path) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return 0;
  const std::string request = std::string("GET ") + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  send(s, request.data(), int(request.size()), 0);
  std::string reply;
  std::vector<char> block(64 * 1024);
  for (int n; (n = recv(s, block.data(), int(block.size()), 0)) > 0;) reply.append(block.data(), size_t(n));
  closesocket(s);
  return reply.size();
}

size_t ClientGet(int port, const char *path) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
  ZTFileSystem::Http::Request request;
  request.kind = ZT_HTTP_GET;
  request.url = url.c_str();
  ZTFileSystem::Http::Reply reply;
  return ZTFileSystem::Http::Perform(request, reply) == 200 ? reply.body.size() : 0;
}

template <typename Get>
double Time(Get get, int port, const char *path, int count) {
  const double start = Now();
  for (int i = 0; i < count; ++i)
    if (!get(port, path)) {
      fprintf(stderr, "request %s failed\n", path);
      exit(1);
    }
  return Now() - start;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  const int port = atoi(argv[1]);
  StartBenchEngine(2);
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  struct Case {
    const char *name, *path;
    int count;
  } cases[] = {{"http_get_32mb", "/32mb", 1}, {"http_get_100b_x200", "/100b", 200}};
  for (const Case &c : cases) {
    std::vector<double> client, plain;
    for (int repetition = 0; repetition < 5; ++repetition) {
      plain.push_back(Time(PlainGet, port, c.path, c.count));
      client.push_back(Time(ClientGet, port, c.path, c.count));
    }
    std::sort(client.begin(), client.end());
    std::sort(plain.begin(), plain.end());
    printf("%s %.2f %.2f\n", c.name, client[2], plain[2]);
  }
  return 0;
}

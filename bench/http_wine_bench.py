"""Serves a 32 MB file and a 100-byte file on 127.0.0.1 and runs the Wine
HTTP benchmark against them; prints each time as a ratio of the plain
Winsock baseline measured in the same run (medians of five)."""
import os
import socketserver
import subprocess
import sys
import threading

FILES = {"/32mb": os.urandom(32 << 20), "/100b": b"x" * 100}


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.request.recv(4096)
            if not chunk:
                return
            data += chunk
        body = FILES.get(data.split(b" ")[1].decode(), b"")
        self.request.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def main(build, source):
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        run = subprocess.run([os.path.join(source, "tools", "wine-run.sh"),
                              os.path.join(build, "bench", "zt_http_wine_bench.exe"), str(server.server_address[1])],
                             capture_output=True, text=True, timeout=600)
    finally:
        server.shutdown()
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        return 1
    print("\nHTTP under Wine, ratio against plain Winsock reads of 64 KB (median; lower is faster):")
    for line in run.stdout.split("\n"):
        parts = line.split()
        if len(parts) == 3:
            name, client, plain = parts[0], float(parts[1]), float(parts[2])
            print(f"  {name:<28} {client:10.1f} ms  baseline {plain:10.1f} ms  ratio {client / plain:6.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))

"""HTTP requests and http:// files as a program sees them, against a local
server on 127.0.0.1:80 inside a private network namespace: port 80 is free
there, "nothing.invalid" needs no DNS to fail, and nothing leaves the machine.
The test runs itself again under `unshare -n` when it is not there yet."""
import os
import glob
import shutil
import socket
import socketserver
import struct
import subprocess
import sys
import threading
import time
import unittest

from harness import Session, exe, write_prog_xml

ZENTA = exe("bin", "zenta.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "http", "prog.dll")
BIG = bytes((i * 7) % 256 for i in range(3 << 20))


def fnv(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return f"{h:08x}"


def cache_name(url):
    h = 0xCBF29CE484222325
    for b in url.encode():
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    readable = "".join(c if c.isascii() and (c.isalnum() or c in "-._") else "_" for c in url[:96])
    return f"{readable}-{h:016x}"


class Handler(socketserver.BaseRequestHandler):
    def read_request(self):
        data = b""
        self.request.settimeout(5)
        while b"\r\n\r\n" not in data:
            chunk = self.request.recv(65536)
            if not chunk:
                return data
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        while len(body) < length:
            chunk = self.request.recv(65536)
            if not chunk:
                break
            body += chunk
        return head + b"\r\n\r\n" + body

    def handle(self):
        raw = self.read_request()
        self.server.requests.append(raw)
        path = raw.split(b" ")[1].decode() if b" " in raw else ""
        send = self.request.sendall
        if path == "/len":
            send(b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello")
        elif path == "/nolen":
            send(b"HTTP/1.0 200 OK\r\n\r\n" + BIG[:100000])
        elif path == "/head":
            send(b"HTTP/1.0 200 OK\r\nContent-Length: 99\r\n\r\n")
        elif path == "/missing":
            send(b"HTTP/1.0 404 Not Found\r\nX-Why: gone\r\n\r\nnot here")
        elif path == "/moved":
            send(b"HTTP/1.0 302 Found\r\nLocation: /len\r\n\r\n")
        elif path == "/loop":
            send(b"HTTP/1.0 301 Moved\r\nLocation: http://localhost/loop\r\n\r\n")
        elif path == "/short":
            send(b"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")
        elif path == "/reset":
            send(b"HTTP/1.0 200 OK\r\n\r\n" + b"x" * 5000)
            time.sleep(0.2)
            # A reset: linger off, closed here before the server's orderly shutdown could send a FIN.
            self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.request.close()
        elif path == "/endless":
            # Sends until the client gives up; socket buffers hold a few MB.
            self.request.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 32768)
            sent = 0
            try:
                send(b"HTTP/1.0 200 OK\r\n")
                while sent < 64 << 20:
                    send(b"X-Filler: " + b"f" * 4096 + b"\r\n")
                    sent += 4108
            except OSError:
                pass
            self.server.notes.append(f"endless {sent}")
        elif path == "/chunked":
            send(b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
        elif path == "/foo":
            send(b"FOO 200\r\n\r\nabc")
        elif path == "/silent":
            time.sleep(3)
        elif path == "/drip":
            try:
                send(b"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n")
                for _ in range(100):
                    send(b"d")
                    time.sleep(0.1)
            except OSError:
                pass
        elif path == "/file.bin":
            send(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(BIG) + BIG)
        elif path == "/echo":
            send(b"HTTP/1.0 200 OK\r\n\r\n" + raw)
        else:
            send(b"HTTP/1.0 404 Not Found\r\n\r\n")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


# (fixture item, expected code, expected body "size/announced" or None, checksum of the body or None)
CASES = [
    ("2 http://localhost/len", 200, "5/5", fnv(b"hello")),
    ("2 http://localhost/nolen", 200, "100000/100000", fnv(BIG[:100000])),
    ("3 http://localhost/head", 200, "0/99", None),
    ("2 http://localhost/missing", 404, None, None),
    ("2 http://localhost/moved", 200, "5/5", fnv(b"hello")),
    ("2 http://localhost/loop", -10, None, None),
    ("2 https://localhost/len", -1, None, None),
    ("2 http://localhost/short", -8, None, None),
    ("2 http://localhost/reset", -11, None, None),
    ("2 http://localhost/endless", -10, None, None),
    ("2 http://localhost/chunked", -10, None, None),
    ("2 http://localhost/foo", -10, None, None),
    ("2 http://localhost:1/len", -6, None, None),
    ("2 http://nothing.invalid/len", -5, None, None),
    ("9 http://localhost/len", -7, None, None),
    ("1 http://localhost/post", 404, None, None),
    ("4 http://localhost:80/put", 404, None, None),
    ("raw http://localhost/echo", 200, None, None),
    ("cancel http://localhost/silent", -4, None, None),
]


class Http(unittest.TestCase):
    def test_requests_and_http_files(self):
        server = Server(("127.0.0.1", 80), Handler)
        server.requests, server.notes = [], []
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            with Session("http") as s:
                app = os.path.join(s.work, "app")
                os.makedirs(app)
                shutil.copy(ZENTA, app)
                write_prog_xml(app, application={"program_id": "httpgame", "version": "2.5",
                                                 "user_dir_name": "HttpFixture"})
                shutil.copy(FIXTURE, os.path.join(app, "prog.dll"))
                pattern = os.path.join(s.prefix, "drive_c", "users", "*", "AppData", "Roaming", "*", "HttpFixture", "cache")
                for old in glob.glob(pattern):
                    shutil.rmtree(old)
                items = [c[0] for c in CASES] + ["file http://localhost/missing.bin",
                                                 "file http://localhost/file.bin", "file http://localhost/file.bin",
                                                 "shutdown http://localhost/drip"]
                run = s.run(os.path.join(app, "zenta.exe"), "--features", "NO_POPUPS", timeout=120,
                            env={"ZT_HTTP_REQUESTS": ";".join(items)})
            self.assertEqual(run.code, 0, run)
            self.assertIn("http: done", run.out, run)
            lines = {line.split("http: ", 1)[1].split(" -> ")[0]: line.split(" -> ", 1)[1]
                     for line in run.out.splitlines() if "http: " in line and " -> " in line}
            for item, code, sizes, checksum in CASES:
                result = lines.get(item, "")
                self.assertTrue(result.startswith(f"{code} "), f"{item}: {result}\n{run}")
                if sizes:
                    self.assertIn(f"body {sizes} ", result, item)
                if checksum:
                    self.assertIn(f"sum {checksum}", result, item)
                if code < 0:
                    self.assertIn("body null", result, item)
            cancel_ms = int(lines["cancel http://localhost/silent"].rsplit("ms ", 1)[1])
            self.assertLess(cancel_ms, 1000)
            # The engine's shutdown cancels a download in progress; nothing is left running.
            self.assertTrue(lines["shutdown http://localhost/drip"].startswith("-4 "), run)
            self.assertLess(int(lines["shutdown http://localhost/drip"].rsplit("ms ", 1)[1]), 1500)
            self.assertNotIn("Time out", run.out + run.err)
            endless = [int(n.split()[1]) for n in server.notes if n.startswith("endless ")]
            self.assertEqual(len(endless), 1)
            self.assertLess(endless[0], 8 << 20)

            requests = {r.split(b" ")[1].decode() + ":" + r.split(b" ")[0].decode(): r for r in server.requests
                        if b" " in r}
            post = requests["/post:POST"]
            body = bytes((0 if i % 251 == 0 else i & 0xFF) for i in range(1 << 20))
            self.assertEqual(post, b"POST /post HTTP/1.0\r\nAccept: */*\r\n"
                             b"User-Agent: Mozilla/5.0 (httpgame/2.5; WINDOWS)\r\nContent-Length: 1048576\r\n"
                             b"Accept-Language: en-us\r\nHost: localhost\r\n"
                             b"Content-Type: application/octet-stream\r\n\r\n" + body)
            self.assertIn(b"\r\nHost: localhost:80\r\nContent-Type: text/plain\r\n\r\n", requests["/put:PUT"])
            self.assertEqual(requests["/echo:GET"], b"GET /echo HTTP/1.0\r\nX-Raw: yes\r\nHost: localhost\r\n\r\n")
            self.assertIn("http: raw http://localhost/echo -> 200 body %d/" % len(requests["/echo:GET"]), run.out)
            self.assertIn("http: file http://localhost/missing.bin -> none", run.out)
            self.assertEqual(run.out.count(f"http: file http://localhost/file.bin -> {len(BIG)} sum {fnv(BIG)}"), 2, run)
            self.assertEqual(sum(1 for r in server.requests if r.startswith(b"GET /file.bin ")), 1)
            # Only the whole download is in the cache, under its hashed name.
            folders = glob.glob(pattern)
            self.assertEqual(len(folders), 1)
            self.assertEqual(os.listdir(folders[0]), [cache_name("http://localhost/file.bin")])
            with open(os.path.join(folders[0], cache_name("http://localhost/file.bin")), "rb") as f:
                self.assertEqual(f.read(), BIG)
        finally:
            server.shutdown()
            server.server_close()


def in_private_network():
    return os.environ.get("ZT_HTTP_NAMESPACE") == "1"


if __name__ == "__main__":
    if not in_private_network():
        # Again inside a network namespace of its own, with only loopback up.
        script = f"ip link set lo up && exec {sys.executable} {os.path.abspath(__file__)}"
        sys.exit(subprocess.run(["unshare", "-n", "sh", "-c", script],
                                env=dict(os.environ, ZT_HTTP_NAMESPACE="1")).returncode)
    unittest.main(verbosity=2)

"""Image files through the bitmap table: a fixture program loads files the
test makes with ImageMagick (source resolution, numbered frames, a BMS
generated from its frames, kept pixels, manifest sizes), draws them and reads
the pixels back; its saved files are read back with ImageMagick; a missing
file's popup is answered with Try again once the file exists."""
import glob
import http.server
import os
import re
import shutil
import subprocess
import threading
import time
import unittest

from harness import Session, exe, write_prog_xml
from line_reader import LineReader
from window_support import windows_path

ZENTA = exe("bin", "zenta.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "image", "prog.dll")

# Frame n (from 1) of the numbered sequence and of the BMS frames.
ANIM = {n: (20 * n, 250 - 20 * n, 60) for n in range(1, 13)}
WALK = {1: (255, 0, 0), 2: (0, 255, 0), 3: (0, 0, 255)}
# "kept": 3 x 2 pixels R, G, B, A with alpha.
KEPT = [(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0), (10, 20, 30, 255), (200, 100, 50, 255),
        (255, 255, 255, 64)]
MANIFEST = ('<?xml version="1.0" encoding="UTF-8"?>\n<root><array id="BITMAPS">'
            '<node id="sized" w="16" h="16"/><node id="skewed" w="32" h="8"/></array></root>\n')


def solid(path, rgb, size=8):
    subprocess.run(["convert", "-size", f"{size}x{size}", f"xc:rgb{rgb}", path], check=True)


def rgba_of(path):
    # ImageMagick keeps a TGA's rows as stored and notes the origin: turn them.
    return subprocess.run(["convert", path, "-auto-orient", "-depth", "8", "rgba:-"], check=True,
                          capture_output=True).stdout


def make_pictures(folder):
    pics = os.path.join(folder, "pics")
    os.makedirs(pics)
    solid(os.path.join(pics, "duo.png"), (255, 0, 0))
    solid(os.path.join(pics, "duo.jpg"), (0, 0, 255))
    for n, rgb in ANIM.items():
        solid(os.path.join(pics, f"anim_{n:04d}.png"), rgb)
    for n, rgb in WALK.items():
        solid(os.path.join(pics, f"walk_{n:04d}.png"), rgb)
    raw = os.path.join(folder, "kept.rgba")
    with open(raw, "wb") as f:
        f.write(bytes(v for pixel in KEPT for v in pixel))
    subprocess.run(["convert", "-size", "3x2", "-depth", "8", f"rgba:{raw}", os.path.join(pics, "kept.png")],
                   check=True)
    solid(os.path.join(pics, "sized.png"), (200, 200, 0))
    solid(os.path.join(pics, "skewed.png"), (0, 200, 200))
    with open(os.path.join(folder, "manifest-pics.xml"), "w") as f:
        f.write(MANIFEST)


class ImageServer(http.server.BaseHTTPRequestHandler):
    """net.png, typed (a JPEG known only by its Content-Type), gone.png (404)."""
    files = {}

    def do_GET(self):
        found = self.files.get(self.path)
        if not found:
            self.send_response(404)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", found[0])
        self.send_header("Content-Length", str(len(found[1])))
        self.end_headers()
        self.wfile.write(found[1])

    def log_message(self, *args):
        pass


def serve_images(work):
    for name, rgb, kind in (("net.png", (255, 0, 255), "image/png"), ("typed.jpg", (0, 255, 255), "image/jpeg")):
        path = os.path.join(work, name)
        solid(path, rgb)
        with open(path, "rb") as f:
            ImageServer.files["/" + name.replace(".jpg", "")] = (kind, f.read())
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ImageServer)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def user_files(session, name):
    return glob.glob(os.path.join(session.prefix, "drive_c", "users", "*", "AppData", "**", name), recursive=True)


def parse(lines):
    pixels, bitmaps = {}, {}
    for line in lines:
        found = re.match(r"^px (\S+) (\d+),(\d+),(\d+)$", line)
        if found:
            pixels[found.group(1)] = tuple(int(v) for v in found.groups()[1:])
        found = re.match(r"^bitmap (\S+) (.*)$", line)
        if found:
            bitmaps[found.group(1)] = dict(item.split("=", 1) for item in found.group(2).split())
    return pixels, bitmaps


def prepare(session, developer):
    folder = os.path.join(session.work, "app")
    os.makedirs(folder)
    shutil.copy(ZENTA, folder)
    shutil.copy(FIXTURE, os.path.join(folder, "prog.dll"))
    write_prog_xml(folder, application={"fps_limit": "30"},
                   developer=dict({"force_windowed": "1", "logging_verbose_level": "0"}, **developer))
    make_pictures(folder)
    return folder


class Images(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with Session("images") as s:
            folder = prepare(s, {"developer_mode": "1"})
            for name in ("kept.png", "kept.tga", "solid.jpg", "kept.gif", "pics_walk.bms", "http___127.0.0.1_*"):
                for old in glob.glob(os.path.join(s.prefix, "drive_c", "**", name), recursive=True):
                    os.remove(old)
            server = serve_images(s.work)
            out = os.path.join(s.work, "fixture.txt")
            http_base = f"http://127.0.0.1:{server.server_address[1]}/"
            proc = s.start(os.path.join(folder, "zenta.exe"), "--features", "NO_POPUPS,DISABLE_VSYNC",
                           env={"FIXTURE_OUT": windows_path(out), "FIXTURE_HTTP": http_base})
            cls.run_result = s.finish(proc, 120)
            server.shutdown()
            with open(out, encoding="utf-8", errors="replace") as f:
                cls.lines = f.read().splitlines()
            cls.saved = {name: [rgba_of(path) for path in user_files(s, name)]
                         for name in ("kept.png", "kept.tga", "solid.jpg")}
            cls.saved["kept.gif"] = user_files(s, "kept.gif")
            cls.http_cached = glob.glob(os.path.join(s.prefix, "drive_c", "**", "http___127.0.0.1_*"),
                                        recursive=True)
            cls.generated = glob.glob(os.path.join(s.prefix, "drive_c", "**", "pics_walk.bms"), recursive=True)
        cls.px, cls.bitmaps = parse(cls.lines)

    def near(self, name, expected, tolerance=0):
        self.assertIn(name, self.px, self.lines)
        got = self.px[name]
        self.assertTrue(all(abs(g - e) <= tolerance for g, e in zip(got, expected)), f"{name}: {got} != {expected}")

    def test_run_ends_cleanly_without_placeholder_messages(self):
        self.assertEqual(self.run_result.code, 0, self.run_result)
        self.assertIn("done", self.lines)
        self.assertNotRegex(self.run_result.out, r"bitmap .* not available yet")

    def test_jpeg_wins_over_png_of_the_same_name(self):
        self.assertEqual(self.bitmaps["duo"]["source"], "duo.jpg", self.lines)
        self.near("duo", (0, 0, 255), 8)

    def test_numbered_frames_show_the_chosen_frame(self):
        self.assertEqual(self.bitmaps["anim"]["frames"], "12", self.lines)
        self.near("anim5", ANIM[6])
        self.near("anim14", ANIM[3])  # 14 mod 12

    def test_missing_bms_is_generated_from_its_frames_into_the_cache(self):
        walk = self.bitmaps["walk"]
        self.assertEqual((walk["state"], walk["frames"], walk["size"]), ("3", "3", "8x8"), self.lines)
        self.assertEqual(walk["source"], "cache://pics_walk.bms")
        self.assertEqual(len(self.generated), 1, self.generated)
        self.near("walk1", WALK[2])

    def test_kept_pixels_are_read_by_the_program(self):
        kept = self.bitmaps["kept"]
        self.assertEqual((kept["state"], kept["size"], kept["pixels"], kept["texture"]), ("3", "3x2", "3x2", "0"))
        expected = "kept " + " ".join(",".join(str(v) for v in pixel) for pixel in KEPT)
        self.assertIn(expected, self.lines)

    def test_saved_png_tga_and_jpeg_read_back_by_imagemagick(self):
        kept = bytes(v for pixel in KEPT for v in pixel)
        for name in ("kept.png", "kept.tga"):
            with self.subTest(name=name):
                self.assertIn(f"saved user://{name} 1", self.lines)
                self.assertEqual(self.saved[name], [kept])
        self.assertIn("saved user://solid.jpg 1", self.lines)
        self.assertEqual(len(self.saved["solid.jpg"]), 1)
        jpeg = self.saved["solid.jpg"][0]
        self.assertEqual(len(jpeg), 16 * 16 * 4)
        self.assertTrue(all(abs(jpeg[i + c] - (200, 100, 50)[c]) <= 3 for i in range(0, len(jpeg), 4)
                            for c in range(3)))
        # An unknown extension is refused, and nothing is written.
        self.assertIn("saved user://kept.gif 0", self.lines)
        self.assertEqual(self.saved["kept.gif"], [], "a file was left behind")

    def test_manifest_size_is_drawn_and_validated(self):
        self.assertEqual((self.bitmaps["sized"]["size"], self.bitmaps["sized"]["pixels"]), ("16x16", "0x0"))
        self.near("sized_inside", (200, 200, 0))
        self.near("sized_outside", (0, 0, 0))
        self.assertIn("Manifest data and source have different aspect ratios for bitmap 'skewed' (32 x 8 vs 8 x 8)",
                      self.run_result.out)
        self.assertNotIn("for bitmap 'sized'", self.run_result.out)

    def test_http_images_download_into_the_cache_and_fail_clearly(self):
        self.near("net", (255, 0, 255))
        self.near("typed", (0, 255, 255), 8)
        cached = sorted(re.sub(r"_\d+_", "_PORT_", os.path.basename(path)) for path in self.http_cached)
        self.assertEqual(cached, ["http___127.0.0.1_PORT_net.png", "http___127.0.0.1_PORT_typed.jpg"])
        self.assertEqual(self.bitmaps["gone"]["state"], "1")
        self.assertRegex(self.run_result.out, r"BitmapLoader: failed to download \(404\) - 'http://127\.0\.0\.1:\d+/gone\.png'\.")


class MissingFile(unittest.TestCase):
    def test_try_again_after_the_file_appears_loads_it(self):
        with Session("images_late") as s:
            folder = prepare(s, {"developer_mode": "1"})
            out = os.path.join(s.work, "fixture.txt")
            proc = s.start(os.path.join(folder, "zenta.exe"), "--features", "DISABLE_VSYNC",
                           env={"FIXTURE_OUT": windows_path(out), "FIXTURE_MODE": "late"})
            # The loader's own popup (OK), then the table's with Try again.
            first = s.wait_window("Fixture Title - Error", timeout=120)
            self.assertIsNotNone(first, "no popup appeared")
            s.press(first, "Return")
            second = None
            deadline = time.time() + 60
            while time.time() < deadline and second in (None, first):
                second = s.wait_window("Fixture Title - Error", timeout=5)
                time.sleep(0.2)
            self.assertNotIn(second, (None, first), "no second popup")
            solid(os.path.join(folder, "pics", "late.png"), (0, 255, 0))
            s.press(second, "t")
            run = s.finish(proc, 120)
            with open(out, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        self.assertEqual(run.code, 0, run)
        self.assertIn("BitmapLoader: source file does not exist - 'late'.", run.out)
        self.assertIn("Failed to load bitmap 'late'.", run.out)
        pixels, bitmaps = parse(lines)
        self.assertEqual((bitmaps["late"]["state"], bitmaps["late"]["size"]), ("3", "8x8"), lines)
        self.assertEqual(pixels.get("late"), (0, 255, 0), lines)


def tga(path, rgba, size=4):
    """An uncompressed 32-bit TGA, top row first, of one colour."""
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, size, 0, size, 0, 32, 0x28])
    r, g, b, a = rgba
    with open(path, "wb") as f:
        f.write(header + bytes([b, g, r, a]) * (size * size))


class Reload(unittest.TestCase):
    """A loose TGA rewritten with the same size reloads on "Cache"
    "ReloadResources" among 3,000 unchanged bitmaps, in developer mode."""
    MANY = 3000

    def test_same_sized_edit_reloads_and_unchanged_files_do_not(self):
        with Session("images_reload") as s:
            folder = prepare(s, {"developer_mode": "1"})
            loose = os.path.join(folder, "pics", "loose.tga")
            tga(loose, (255, 0, 0, 255))
            os.utime(loose, (1000000, 1000000))
            os.makedirs(os.path.join(folder, "pics", "m"))
            for i in range(self.MANY):
                tga(os.path.join(folder, "pics", "m", f"t_{i:04d}.tga"), (i % 256, 0, 0, 255))
            out = os.path.join(s.work, "fixture.txt")
            proc = s.start(os.path.join(folder, "zenta.exe"), "--features", "NO_POPUPS,DISABLE_VSYNC",
                           env={"FIXTURE_OUT": windows_path(out), "FIXTURE_MODE": "reload",
                                "FIXTURE_MANY": str(self.MANY)})
            reader = LineReader(proc)  # the log is long: keep its pipe drained
            if reader.wait_for("fixture: ready", timeout=180) is None:
                self.fail(reader.finish(5))
            tga(loose, (0, 0, 255, 255))  # same size: only the time tells
            os.utime(loose, (1000100, 1000100))
            open(os.path.join(folder, "go"), "w").close()
            run = reader.finish(120)
            with open(out, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        self.assertEqual(run.code, 0, run)
        self.assertIn("loose before 255,0,0,255", lines)
        self.assertIn("loose after 0,0,255,255", lines)
        self.assertIn("px loose 0,0,255", lines)
        self.assertIn("Reloading bitmap 'loose'...", run.out)
        self.assertEqual(run.out.count("Reloading bitmap '"), 1, "only the edited file reloads")
        self.assertRegex(run.out, r"Reloaded 1 changed bitmaps in \d+ msecs\.")
        checks = re.search(r"Reloaded 0 changed bitmaps in (\d+) msecs\.", run.out)
        self.assertIsNotNone(checks, run.out[-3000:])
        print(f"\nchecking {self.MANY + 1} unchanged bitmaps took {checks.group(1)} ms")


if __name__ == "__main__":
    unittest.main(verbosity=2)

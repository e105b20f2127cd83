"""Shaders loaded by name from files and drawn on the real driver (llvmpipe):
pre-translated code, code translated at run time and stale files give the
program's constant as pixels, and the distance-field built-in follows
smoothstep, at the default OpenGL version and at 2.1 (GLSL 1.20 code)."""
import os
import re
import shutil
import time
import unittest

from harness import Session, exe, exit_code, write_prog_xml
from window_support import windows_path

PROGRAM = exe("tests", "e2e", "shader_pixels.exe")
ZENTA = exe("bin", "zenta.exe")
DRAW_FIXTURE = exe("tests", "e2e", "fixtures", "draw", "prog.dll")

CONFIGURATIONS = [
    ("default", {}, "Using OpenGL Shading Language version 4.40."),
    ("2.1", {"MESA_GL_VERSION_OVERRIDE": "2.1", "MESA_EXTENSION_OVERRIDE": "-GL_ARB_framebuffer_object"},
     "Using OpenGL Shading Language version 1.20."),
]


class ShaderPixels(unittest.TestCase):
    def test_shaders_from_files_and_built_ins_draw_their_colours(self):
        for name, env, glsl_line in CONFIGURATIONS:
            with self.subTest(name), Session("shader_pixels") as s:
                run = s.run(PROGRAM, env=env, timeout=300)
                self.assertEqual(run.code, 0, run)
                self.assertIn("[  PASSED  ]", run.out, run)
                self.assertIn(glsl_line, run.out, run)


# Hand-written pre-translated code, as shader_pixels.cpp writes it: red and
# blue swapped, so the pixels show that this code ran.
PRETRANSLATED = {
    "GLSL31/retry.vertex": "in vec4 _in_position;\nuniform mat4 _const_world_view_proj;\n"
                           "void main() { gl_Position = _in_position * _const_world_view_proj; }\n",
    "GLSL31/retry.pixel": "uniform vec4 _const_tint;\nout vec4 _out_color;\n"
                          "void main() { _out_color = _const_tint.bgra; }\n",
    "GLSL21/retry.vertex": "attribute vec4 _in_position;\nuniform mat4 _const_world_view_proj;\n"
                           "void main() { gl_Position = _in_position * _const_world_view_proj; }\n",
    "GLSL21/retry.pixel": "uniform vec4 _const_tint;\nvoid main() { gl_FragColor = _const_tint.bgra; }\n",
}


# A Shader XML whose pixel code paints the constant `tint`, with a ZTSL
# error (an undeclared name) in its pixel source.
BROKEN_TINT_XML = """<?xml version="1.0" encoding="UTF-8"?>
<root>
  <array id="info">
    <node id="version" value="2"/>
    <node id="revision" value="3"/>
  </array>
  <array id="vertex_input">
    <node id="position" semantic="POSITION"/>
    <node id="color" semantic="COLOR"/>
    <node id="texture_coordinate" semantic="TEXTURE_COORDINATE_0"/>
  </array>
  <array id="vertex_constants">
    <node id="world_view_proj" type="FLOAT4X4" semantic="WORLD_VIEW_PROJECTION_TRANSFORM"/>
  </array>
  <array id="vertex_output">
    <node id="position" type="FLOAT4" semantic="POSITION"/>
  </array>
  <array id="pixel_constants">
    <node id="tint" type="FLOAT4"/>
  </array>
  <array id="pixel_output">
    <node id="color"/>
  </array>
  <array id="sources">
    <node type="vertex"><![CDATA[
void main()
{
  output.position = input.position * constants.world_view_proj;
}
]]></node>
    <node type="pixel"><![CDATA[
void main()
{
  undefined_name = 1.0;
  output.color = constants.tint;
}
]]></node>
  </array>
</root>
"""


def add_pretranslated(shaders):
    """The hand-written code, newer than the Shader XML so that it is used."""
    for name, code in PRETRANSLATED.items():
        os.makedirs(os.path.dirname(os.path.join(shaders, name)), exist_ok=True)
        with open(os.path.join(shaders, name), "w", newline="\n") as f:
            f.write(code)
        later = time.time() + 60
        os.utime(os.path.join(shaders, name), (later, later))


class TranslationErrorPopup(unittest.TestCase):
    """A ZTSL error in developer mode: the popup names file(line:col); Try
    again after adding pre-translated files draws with them, Continue leaves
    the shader without a program, Cancel ends the process with -1."""

    def answer(self, choice, key):
        with Session("shader_popup_" + choice) as s:
            proc = s.start(PROGRAM, "--gtest_filter=*Popup*", env={"SHADER_PIXELS_POPUP": choice})
            window = s.wait_window("Shader Pixels - Error", timeout=120)
            self.assertIsNotNone(window, "no popup appeared")
            if choice == "try":
                add_pretranslated(os.path.join(s.work, "shader_pixels_res", "shaders"))
            s.press(window, key)
            return s.finish(proc, 120)

    def test_the_popup_names_the_error_and_try_again_loads_the_added_code(self):
        run = self.answer("try", "t")
        self.assertEqual(run.code, 0, run)
        self.assertIn("[  PASSED  ]", run.out, run)
        self.assertIn("Failed to translate shader 'shaders/retry.xml':", run.out, run)
        self.assertRegex(run.out, r"shaders/retry\.xml\(\d+:\d+\) error: undeclared identifier 'undefined_name'")
        self.assertIn("shader ready=1", run.out, run)

    def test_continue_keeps_the_shader_without_a_program(self):
        run = self.answer("continue", "c")
        self.assertEqual(run.code, 0, run)
        self.assertIn("shader ready=0", run.out, run)
        self.assertIn("[  PASSED  ]", run.out, run)

    def test_cancel_ends_the_process_with_minus_one(self):
        run = self.answer("cancel", "Escape")
        self.assertEqual(run.code, exit_code(-1), run)
        self.assertNotIn("shader ready", run.out, run)


class ProgramShaderPopup(unittest.TestCase):
    """The same popup rows for a program library: zenta.exe in developer
    mode, the fixture program calls zt->graphics->LoadShader on a Shader XML
    with a ZTSL error and fills the window through it (tint 1, 0.5, 0.25;
    the default shader would draw green)."""

    def answer(self, choice, key):
        with Session("program_shader_" + choice) as s:
            folder = os.path.join(s.work, "app")
            shaders = os.path.join(folder, "data", "shaders")  # found by bare names through the package
            os.makedirs(shaders)
            shutil.copy(ZENTA, folder)
            shutil.copy(DRAW_FIXTURE, os.path.join(folder, "prog.dll"))
            write_prog_xml(folder, application={"fps_limit": "30", "packages": "data"},
                           developer={"developer_mode": "1", "force_windowed": "1"})
            with open(os.path.join(shaders, "retry.xml"), "w", newline="\n") as f:
                f.write(BROKEN_TINT_XML)
            out = os.path.join(s.work, "fixture.txt")
            proc = s.start(os.path.join(folder, "zenta.exe"), "--features", "DISABLE_VSYNC",
                           env={"FIXTURE_OUT": windows_path(out), "FIXTURE_SCENE": "shader", "FIXTURE_DRAWS": "5"})
            window = s.wait_window("Fixture Title - Error", timeout=120)
            self.assertIsNotNone(window, "no popup appeared")
            if choice == "try":
                add_pretranslated(shaders)
            s.press(window, key)
            run = s.finish(proc, 120)
            try:
                with open(out, encoding="utf-8", errors="replace") as f:
                    lines = f.read().splitlines()
            except FileNotFoundError:
                lines = []
            pixel = None
            for line in lines:
                found = re.match(r"^px shader (\d+),(\d+),(\d+)$", line)
                if found:
                    pixel = tuple(int(v) for v in found.groups())
            return run, lines, pixel

    def assert_near(self, got, want, lines):
        self.assertIsNotNone(got, lines)
        self.assertTrue(all(abs(g - w) <= 1 for g, w in zip(got, want)), f"{got} != {want}")

    def test_try_again_after_adding_files_draws_with_them(self):
        run, lines, pixel = self.answer("try", "t")
        self.assertEqual(run.code, 0, run)
        self.assertIn("Failed to translate shader 'shaders/retry.xml':", run.out, run)
        self.assertRegex(run.out, r"shaders/retry\.xml\(\d+:\d+\) error: undeclared identifier 'undefined_name'")
        self.assertIn("shader ready=1", lines)
        self.assert_near(pixel, (64, 128, 255), lines)  # the pre-translated code swaps red and blue

    def test_continue_keeps_the_default_shader(self):
        run, lines, pixel = self.answer("continue", "c")
        self.assertEqual(run.code, 0, run)
        self.assertIn("undeclared identifier 'undefined_name'", run.out, run)
        self.assertIn("shader ready=0", lines)
        self.assert_near(pixel, (0, 255, 0), lines)

    def test_cancel_ends_the_process_with_minus_one(self):
        run, lines, _ = self.answer("cancel", "Escape")
        self.assertEqual(run.code, exit_code(-1), run)
        self.assertIn("undeclared identifier 'undefined_name'", run.out, run)
        self.assertFalse(any(line.startswith("shader ready") for line in lines), lines)


if __name__ == "__main__":
    unittest.main(verbosity=2)

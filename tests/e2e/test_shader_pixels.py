"""Shaders loaded by name from files and drawn on the real driver (llvmpipe):
pre-translated code, code translated at run time and stale files give the
program's constant as pixels, and the distance-field built-in follows
smoothstep, at the default OpenGL version and at 2.1 (GLSL 1.20 code)."""
import os
import time
import unittest

from harness import Session, exe, exit_code

PROGRAM = exe("tests", "e2e", "shader_pixels.exe")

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
                shaders = os.path.join(s.work, "shader_pixels_res", "shaders")
                for name, code in PRETRANSLATED.items():
                    with open(os.path.join(shaders, name), "w", newline="\n") as f:
                        f.write(code)
                    later = time.time() + 60  # newer than the Shader XML
                    os.utime(os.path.join(shaders, name), (later, later))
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


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""Shaders loaded by name from files and drawn on the real driver (llvmpipe):
pre-translated code, code translated at run time and stale files give the
program's constant as pixels, and the distance-field built-in follows
smoothstep, at the default OpenGL version and at 2.1 (GLSL 1.20 code)."""
import unittest

from harness import Session, exe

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


if __name__ == "__main__":
    unittest.main(verbosity=2)

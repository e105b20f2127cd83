"""The OpenGL back end's pixels on the real driver (llvmpipe), as it is and
under Mesa's overrides for older GL: the same draws must give the same
colours on every path."""
import unittest

from harness import Session, exe

PROGRAM = exe("tests", "e2e", "renderer_pixels.exe")

CONFIGURATIONS = [
    ("4.5 core", {}, "#version 440"),
    ("3.1 without BGRA or anisotropy",
     {"MESA_GL_VERSION_OVERRIDE": "3.1",
      "MESA_EXTENSION_OVERRIDE": "-GL_EXT_vertex_array_bgra -GL_ARB_vertex_array_bgra "
                                 "-GL_EXT_texture_filter_anisotropic"}, None),
    ("2.1 with EXT framebuffers", {"MESA_GL_VERSION_OVERRIDE": "2.1",
                                   "MESA_EXTENSION_OVERRIDE": "-GL_ARB_framebuffer_object"}, None),
]


class RendererPixels(unittest.TestCase):
    def test_every_gl_path_draws_the_same_pixels(self):
        for name, env, _ in CONFIGURATIONS:
            with self.subTest(name), Session("renderer_pixels") as s:
                run = s.run(PROGRAM, env=env, timeout=300)
                self.assertEqual(run.code, 0, run)
                self.assertIn("[  PASSED  ]", run.out, run)
                if name.startswith("3.1"):
                    self.assertIn("Using OpenGL Shading Language version 1.40.", run.out)
                    self.assertNotIn("BGRA Vertex Attribute Format", run.out)
                if name.startswith("2.1"):
                    self.assertIn("Using OpenGL Shading Language version 1.20.", run.out)
                    self.assertNotIn("Buffer Memory Mapping", run.out)


if __name__ == "__main__":
    unittest.main(verbosity=2)

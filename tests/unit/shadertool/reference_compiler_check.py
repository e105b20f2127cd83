#!/usr/bin/env python3
"""Every Shader XML under the fixtures translated with `ztsl translate` for
the GLSL and ESSL targets, then each vertex/pixel pair given the version line
the renderer puts in front and linked by the reference compiler
(glslangValidator -l: recursion and varying mismatches show only at link).

ES shaders are checked twice: as the compiler allows by default, and against
the smallest devices (the ES 2.0 / 3.0 minimum limits and the restrictive
loop and indexing rules). The table below says which shaders must fit the
ES 2 minimum and why the others do not.

usage: reference_compiler_check.py ZTSL FIXTURES_ROOT WORK_DIR
"""
import pathlib
import shutil
import subprocess
import sys

# Shaders (by base name) that run on the smallest ES 2 devices, and why the
# others need more than the minimum.
ES2_MINIMUM = {
    "sprite": None,
    "distance_field": None,
    "position_face": None,
    "reserved_names": None,
    "target_branch": None,
    "version22": None,
    "integer_varyings": None,
    "lit_mesh": "while and do-while loops; a uniform array indexed by a loop counter through a function",
    "builtins": None,
    "modulo": "a vector indexed by a variable (general variable indexing)",
    "hlsl_mends": "a while loop and a for loop whose condition is not a comparison with a constant",
}

VARIANTS = {
    "GLSL21": ["#version 120\n"],
    "GLSL31": ["#version 140\n#define _GLSL_UNIFORM_BUFFER\n", "#version 440\n#define _GLSL_UNIFORM_BUFFER\n"],
    "ESSL20": ["#version 100\n"],
    "ESSL30": ["#version 300 es\n"],
}

LIMITS = ["nonInductiveForLoops", "whileLoops", "doWhileLoops", "generalUniformIndexing",
          "generalAttributeMatrixVectorIndexing", "generalVaryingIndexing", "generalSamplerIndexing",
          "generalVariableIndexing", "generalConstantMatrixVectorIndexing"]
MINIMUMS = {
    "ESSL20": {"MaxVertexAttribs": 8, "MaxVertexUniformVectors": 128, "MaxVaryingVectors": 8,
               "MaxVertexTextureImageUnits": 0, "MaxCombinedTextureImageUnits": 8, "MaxTextureImageUnits": 8,
               "MaxFragmentUniformVectors": 16, "MaxDrawBuffers": 1},
    "ESSL30": {"MaxVertexAttribs": 16, "MaxVertexUniformVectors": 256, "MaxVaryingVectors": 15,
               "MaxVertexTextureImageUnits": 16, "MaxCombinedTextureImageUnits": 32, "MaxTextureImageUnits": 16,
               "MaxFragmentUniformVectors": 224, "MaxDrawBuffers": 4, "MaxVertexOutputVectors": 16,
               "MaxFragmentInputVectors": 15, "MinProgramTexelOffset": -8, "MaxProgramTexelOffset": 7},
}


def minimum_config(work, target):
    lines = subprocess.run(["glslangValidator", "-c"], check=True, capture_output=True, text=True).stdout.split("\n")
    out = []
    for line in lines:
        parts = line.split()
        # ES 3.00 dropped the loop and indexing restrictions of ES 1.00.
        if len(parts) == 2 and parts[0] in LIMITS and target == "ESSL20":
            line = f"{parts[0]} 0"
        elif len(parts) == 2 and parts[0] in MINIMUMS[target]:
            line = f"{parts[0]} {MINIMUMS[target][parts[0]]}"
        out.append(line)
    path = work / f"{target}_minimum.conf"
    path.write_text("\n".join(out))
    return path


def link(work, name, vertex, pixel, conf=None):
    vert, frag = work / f"{name}.vert", work / f"{name}.frag"
    vert.write_text(vertex)
    frag.write_text(pixel)
    command = ["glslangValidator", "-l"] + ([str(conf)] if conf else []) + [str(vert), str(frag)]
    result = subprocess.run(command, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def for_glslang(target, code):
    # glslang 12 does not know GL_EXT_gpu_shader4; the ARB extension gives it
    # the same functions (Mesa compiles the originals, see the GPU test).
    if target == "GLSL21" and "GL_EXT_gpu_shader4" in code:
        code = code.replace("GL_EXT_gpu_shader4", "GL_ARB_shader_texture_lod")
        code = code.replace("texture2DGrad(", "texture2DGradARB(").replace("textureCubeGrad(", "textureCubeGradARB(")
    return code


def main():
    ztsl, root, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    failures = []
    shaders = sorted(p for p in (root / "shaders").rglob("*.xml") if p.name != "broken.xml")
    for xml in shaders:
        result = subprocess.run([ztsl, "translate", str(xml), "--root", str(root), "--out", str(work / "out"),
                                 "--target", "GLSL,ESSL"], capture_output=True, text=True)
        if result.returncode != 0:
            failures.append(f"ztsl translate {xml.name} exited {result.returncode}:\n{result.stdout}")
    minimum = {target: minimum_config(work, target) for target in MINIMUMS}
    checked = 0
    for target, headers in VARIANTS.items():
        for vertex_file in sorted((work / "out" / "shaders" / target).rglob("*.vertex")):
            base = vertex_file.with_suffix("")
            pixel_file = base.with_suffix(".pixel")
            vertex = for_glslang(target, vertex_file.read_text())
            pixel = for_glslang(target, pixel_file.read_text())
            for number, header in enumerate(headers):
                name = f"{target}_{base.name}_{number}"
                code, output = link(work, name, header + vertex, header + pixel)
                checked += 1
                if code != 0:
                    failures.append(f"{target} {base.name} ({header.split(chr(10))[0]}) exit {code}:\n{output}")
                if target not in minimum:
                    continue
                code, output = link(work, name + "_min", header + vertex, header + pixel, minimum[target])
                reason = ES2_MINIMUM.get(base.name, "unlisted")
                if target == "ESSL20" and reason == "unlisted":
                    failures.append(f"{base.name}: add it to the ES 2 minimum table")
                elif target == "ESSL20" and reason is not None:
                    if code == 0:
                        failures.append(f"{base.name} now fits the ES 2 minimum: update the table ({reason})")
                elif code != 0 and not (target == "ESSL30" and ES2_MINIMUM.get(base.name)):
                    failures.append(f"{target} {base.name} fails the minimum limits, exit {code}:\n{output}")
    if checked < len(shaders):
        failures.append(f"only {checked} pairs were checked")
    for failure in failures:
        print(failure)
    print(f"{checked} pairs linked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

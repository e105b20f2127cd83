#!/usr/bin/env python3
"""Every Shader XML under the fixtures translated with `ztsl translate` for
the Direct3D, PlayStation and Vulkan targets, and each file compiled by the
reference compilers this machine has:

- HLSL9: glslangValidator's HLSL front end in its DX9 dialect.
- HLSL11 and HLSL12 vertex and pixel code: the same without the dialect,
  then spirv-val on the SPIR-V it made. glslang cannot parse the DXR types
  of HLSL12's ray tracing stages; the unit tests hold their exact text.
- PSSL: no compiler here, so its text goes through the HLSL command behind
  #defines that give its spellings their HLSL names, once plain and once for
  the platform whose vertex colours are swizzled.
- SPIRV: the version line the SPIR-V compiler puts in front, then
  glslangValidator for Vulkan 1.1 and spirv-val; a vertex output and the
  pixel input of the same name must have the same location.

Two checks on the text itself: no HLSL-family file calls a struct
constructor or declares a variable in a loop condition (glslang's HLSL front
end accepts both, the target compilers do not), and PSSL differs from HLSL11
only in its spellings, the cast in all() and any() and the vertex colour
swizzle of one platform.

Shaders that use what a target cannot express are listed below with why;
anything else that fails to translate or compile fails the check.

usage: binary_targets_reference_check.py ZTSL FIXTURES_ROOT WORK_DIR
"""
import pathlib
import re
import shutil
import subprocess
import sys

TARGETS = ["HLSL9", "HLSL11", "HLSL12", "PSSL", "SPIRV"]

# (shader base name, target): why the target refuses it.
REFUSED = {
    ("target_branch", "HLSL9"): "its branch for targets other than GLSL and ESSL uses a bit-wise and",
}

STAGES = {"vertex": "vert", "pixel": "frag", "rgen": "rgen", "rchit": "rchit", "rmiss": "rmiss"}

PSSL_PRELUDE = "".join(
    f"#define {name} {value}\n"
    for name, value in [
        ("ConstantBuffer", "cbuffer"), ("S_POSITION", "SV_POSITION"), ("S_VERTEX_ID", "SV_VertexID"),
        ("S_INSTANCE_ID", "SV_InstanceID"), ("S_FRONT_FACE", "SV_IsFrontFace"), ("SampleLOD", "SampleLevel"),
        ("SampleGradient", "SampleGrad"), ("SampleCmpLOD0", "SampleCmpLevelZero")]
    + [(f"S_TARGET_OUTPUT{i}", f"SV_TARGET{i}") for i in range(8)])


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def compile_hlsl(work, name, stage, code, dx9=False, validate=True):
    source, binary = work / f"{name}.hlsl", work / f"{name}.spv"
    source.write_text(code)
    command = ["glslangValidator", "-D", "-V"] + (["--hlsl-dx9-compatible"] if dx9 else [])
    code_, output = run(command + ["-e", "main", "-S", STAGES[stage], str(source), "-o", str(binary)])
    if code_ == 0 and validate:
        code_, output = run(["spirv-val", str(binary)])
    return code_, output


def compile_vulkan(work, name, stage, code):
    version = "#version 450\n" if stage in ("vertex", "pixel") else "#version 460\n"
    source, binary = work / f"{name}.{STAGES[stage]}", work / f"{name}.spv"
    source.write_text(version + code)
    code_, output = run(["glslangValidator", "-V", "--target-env", "vulkan1.1", "-S", STAGES[stage], str(source),
                         "-o", str(binary)])
    if code_ == 0:
        code_, output = run(["spirv-val", "--target-env", "vulkan1.1", str(binary)])
    return code_, output


def locations(code, direction):
    return dict((m.group(2), int(m.group(1))) for m in re.finditer(
        r"layout\(location = (\d+)\) (?:flat )?" + direction + r" \w+ _vary_(\w+);", code))


# HLSL11 spellings and their PSSL counterparts.
PSSL_SPELLINGS = [("cbuffer ", "ConstantBuffer "), ("SV_POSITION", "S_POSITION"), ("SV_TARGET", "S_TARGET_OUTPUT"),
                  ("SV_InstanceID", "S_INSTANCE_ID"), ("SV_VertexID", "S_VERTEX_ID"),
                  ("SV_IsFrontFace", "S_FRONT_FACE"), (".SampleLevel(", ".SampleLOD("),
                  (".SampleGrad(", ".SampleGradient("), (".SampleCmpLevelZero(", ".SampleCmpLOD0(")]
PROSPERO_SWIZZLE = "\n\n#if defined(__PROSPERO__)\n\n.bgra\n\n#endif\n\n"


def without_bool_casts(text):
    """all((boolN)(x)) and any((boolN)(x)) as all(x) and any(x)."""
    pattern = re.compile(r"\b(all|any)\(\(bool\d\)\(")
    while True:
        match = pattern.search(text)
        if not match:
            return text
        depth, end = 1, match.end()
        while depth:
            depth += {"(": 1, ")": -1}.get(text[end], 0)
            end += 1
        # text[end - 1] closes the cast's operand, text[end] the call.
        text = text[:match.start()] + match.group(1) + "(" + text[match.end():end - 1] + text[end:]


def text_failures(out):
    failures = []
    for target in ["HLSL9", "HLSL11", "HLSL12", "PSSL"]:
        for path in sorted((out / "shaders" / target).rglob("*.*")):
            text = path.read_text()
            for struct in re.findall(r"^struct (\w+)", text, re.M):
                if re.search(r"(?<![\w.])" + struct + r"\s*\(", text):
                    failures.append(f"{target} {path.name} constructs struct {struct}")
            if re.search(r"\bwhile \(\w+ \w+ =", text) or re.search(r"\bfor \([^;]*; \w+ \w+ =", text):
                failures.append(f"{target} {path.name} declares a variable in a loop condition")
    for pssl in sorted((out / "shaders" / "PSSL").rglob("*.*")):
        hlsl = out / "shaders" / "HLSL11" / pssl.relative_to(out / "shaders" / "PSSL")
        if not hlsl.exists():
            continue
        expected = hlsl.read_text()
        for hlsl_name, pssl_name in PSSL_SPELLINGS:
            expected = expected.replace(hlsl_name, pssl_name)
        if without_bool_casts(pssl.read_text().replace(PROSPERO_SWIZZLE, "")) != expected:
            failures.append(f"PSSL {pssl.name} differs from HLSL11 beyond its spellings")
    return failures


def main():
    ztsl, root, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    out = work / "out"
    failures, checked = [], 0
    shaders = sorted(p for p in (root / "shaders").rglob("*.xml") if p.name != "broken.xml")
    for xml in shaders:
        for target in TARGETS:
            reason = REFUSED.get((xml.stem, target))
            code, output = run([ztsl, "translate", str(xml), "--root", str(root), "--out", str(out),
                                "--target", target])
            if reason and code == 0 and "Translation SKIPPED" not in output:
                failures.append(f"{xml.stem} now translates for {target}: update the table ({reason})")
            elif not reason and code != 0:
                failures.append(f"ztsl translate {xml.stem} --target {target} exited {code}:\n{output}")
    for target in TARGETS:
        for path in sorted((out / "shaders" / target).rglob("*.*")):
            stage = path.suffix[1:]
            if stage not in STAGES:
                continue
            text = path.read_text()
            name = f"{target}_{path.stem}_{stage}"
            if target == "HLSL12" and stage not in ("vertex", "pixel"):
                continue  # glslang cannot parse DXR HLSL
            if target == "SPIRV":
                results = [compile_vulkan(work, name, stage, text)]
            elif target == "PSSL":
                results = [compile_hlsl(work, name, stage, PSSL_PRELUDE + text),
                           compile_hlsl(work, name + "_prospero", stage,
                                        "#define __PROSPERO__ 1\n" + PSSL_PRELUDE + text)]
            else:
                results = [compile_hlsl(work, name, stage, text, dx9=target == "HLSL9",
                                        validate=target != "HLSL9")]
            for code, output in results:
                checked += 1
                if code != 0:
                    failures.append(f"{target} {path.stem}.{stage} exit {code}:\n{output}\n{text}")
        if target == "SPIRV":
            for vertex in sorted((out / "shaders" / target).rglob("*.vertex")):
                pixel = vertex.with_suffix(".pixel")
                written, read = locations(vertex.read_text(), "out"), locations(pixel.read_text(), "in")
                for name, location in read.items():
                    if written.get(name) != location:
                        failures.append(f"SPIRV {vertex.stem}: '{name}' written at {written.get(name)}, "
                                        f"read at {location}")
    failures += text_failures(out)
    if checked < 2 * len(shaders):
        failures.append(f"only {checked} files were compiled")
    for failure in failures:
        print(failure)
    print(f"{checked} files compiled, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks that no subsystem reaches into another's internals.

Each subsystem lists its public headers in its CMakeLists (PUBLIC_HEADERS of
zt_subsystem); the build writes the lists to LISTS_DIR/<name>.txt. Code in
src/, tools/ and examples/ may include another subsystem's header only when
it is on that list. Tests, fuzz targets and benchmarks may look inside the
subsystem they exercise.

usage: check_includes.py SOURCE_ROOT LISTS_DIR
"""
import os
import re
import sys

root, lists_dir = sys.argv[1], sys.argv[2]
public = {}
for name in os.listdir(lists_dir):
    if name.endswith(".txt"):
        with open(os.path.join(lists_dir, name)) as f:
            public[name[:-4]] = set(f.read().split())

include = re.compile(r'^\s*#\s*include\s+"([^/"]+)/([^"]+)"', re.M)
faults = []
for top in ("src", "tools", "examples"):
    for folder, _, files in os.walk(os.path.join(root, top)):
        for file in files:
            if not file.endswith((".cpp", ".h", ".y")):
                continue
            path = os.path.join(folder, file)
            relative = os.path.relpath(path, root)
            parts = relative.split(os.sep)
            owner = parts[1] if parts[0] == "src" and len(parts) > 2 else None
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for subsystem, header in include.findall(text):
                if subsystem in public and subsystem != owner and header not in public[subsystem]:
                    faults.append(f"{relative}: includes {subsystem}/{header}, which {subsystem} keeps private")

for fault in faults:
    print(fault)
if faults:
    print(f"{len(faults)} include(s) reach into another subsystem; use its public headers or make the header public.")
    sys.exit(1)
print(f"include boundaries hold for {len(public)} subsystems")

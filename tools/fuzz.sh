#!/usr/bin/env bash
# ./zt fuzz NAME SECONDS: runs one libFuzzer target with AddressSanitizer and
# UndefinedBehaviorSanitizer on its corpus; fails on any finding.
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
name=$1
seconds=${2:-60}
grep -qE "^$name[[:space:]]" "$ZT_ROOT/fuzz/targets.txt" || { zt_say "no fuzz target '$name' (./zt fuzz lists them)"; exit 2; }
"$ZT_ROOT/tools/build.sh" fuzz
corpus="$ZT_BUILD/fuzz/corpus/$name"
mkdir -p "$corpus"
[ -d "$ZT_ROOT/fuzz/corpus/$name" ] && cp -rn "$ZT_ROOT/fuzz/corpus/$name/." "$corpus/"
# A target whose input has a vocabulary keeps it in fuzz/NAME.dict.
dict=()
[ -f "$ZT_ROOT/fuzz/$name.dict" ] && dict=(-dict="$ZT_ROOT/fuzz/$name.dict")
exec "$ZT_BUILD/fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 "${dict[@]}" \
  -artifact_prefix="$ZT_BUILD/fuzz/$name-" "$corpus"

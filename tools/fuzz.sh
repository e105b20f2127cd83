#!/usr/bin/env bash
# The fuzz targets with AddressSanitizer and UndefinedBehaviorSanitizer:
#   fuzz.sh NAME SECONDS       one target on its corpus; fails on any finding
#   fuzz.sh all SECONDS [NAME...]
#                              every target (or those named) in turn on both
#                              cores; new corpus
#                              entries are merged, minimised, into fuzz/corpus/;
#                              one line per target: executions, edges, findings
#   fuzz.sh coverage NAME [FILE]
#                              per-file line coverage of NAME's corpus (clang's
#                              source-based coverage); with FILE (a path under
#                              src/), the lines of that file no input reaches
# Runs are niced: the machine is shared.
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"

targets() { grep -vE '^\s*(#|$)' "$ZT_ROOT/fuzz/targets.txt" | awk '{ print $1 }'; }
known_target() { grep -qE "^$1[[:space:]]" "$ZT_ROOT/fuzz/targets.txt" || { zt_say "no fuzz target '$1' (./zt fuzz lists them)"; exit 2; }; }

out="$ZT_BUILD/fuzz/fuzz"
# The working corpus of a target: everything a run found, seeded from the
# committed corpus.
work_corpus() {
  local corpus="$ZT_BUILD/fuzz/corpus/$1"
  mkdir -p "$corpus"
  [ -d "$ZT_ROOT/fuzz/corpus/$1" ] && cp -rn "$ZT_ROOT/fuzz/corpus/$1/." "$corpus/"
  echo "$corpus"
}
dictionary_option() { [ -f "$out/dictionaries/$1.dict" ] && echo "-dict=$out/dictionaries/$1.dict" || true; }
# Edges the inputs in the given folders reach, as libFuzzer counts them.
edges() {
  local name=$1
  shift
  "$out/fuzz_$name" -runs=0 -rss_limit_mb=4096 "$@" 2>&1 | sed -nE 's/.*INITED cov: ([0-9]+).*/\1/p' | tail -1
}

run_one() {
  local name=$1 seconds=$2
  known_target "$name"
  "$ZT_ROOT/tools/build.sh" fuzz
  local corpus
  corpus=$(work_corpus "$name")
  # shellcheck disable=SC2046
  exec nice -n 19 "$out/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 $(dictionary_option "$name") \
    -artifact_prefix="$ZT_BUILD/fuzz/$name-" "$corpus"
}

run_all() {
  local seconds=$1 status=0 names
  shift
  names=${*:-$(targets)}
  for name in $names; do known_target "$name"; done
  "$ZT_ROOT/tools/build.sh" fuzz
  mkdir -p "$ZT_BUILD/fuzz/logs"
  for name in $names; do
    local corpus findings log seeds before after execs added found
    corpus=$(work_corpus "$name")
    seeds="$ZT_ROOT/fuzz/corpus/$name"
    mkdir -p "$seeds"
    findings="$ZT_BUILD/fuzz/findings/$name"
    mkdir -p "$findings"
    log="$ZT_BUILD/fuzz/logs/$name.log"
    before=$(edges "$name" "$seeds")
    touch "$log.start"
    # A generous time limit: on a busy machine a niced input can take seconds.
    # shellcheck disable=SC2046
    nice -n 19 "$out/fuzz_$name" -fork=2 -ignore_crashes=0 -max_total_time="$seconds" -timeout=30 \
      -rss_limit_mb=4096 $(dictionary_option "$name") -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || true
    execs=$(sed -nE 's/^#([0-9]+): cov:.*/\1/p' "$log" | tail -1)
    # Only inputs that add coverage join the committed corpus.
    added=$(nice -n 19 "$out/fuzz_$name" -merge=1 -rss_limit_mb=4096 "$seeds" "$corpus" 2>&1 |
      sed -nE 's/.*MERGE-OUTER: ([0-9]+) new files.*/\1/p' | tail -1)
    after=$(edges "$name" "$seeds")
    found=$(find "$findings" -maxdepth 1 -type f -newer "$log.start" -name '*-*' | sort | tr '\n' ' ')
    rm -f "$log.start"
    if [ -n "$found" ]; then
      status=1
      found="findings: $found"
    fi
    printf '%-24s %6ss  execs %-10s edges %s -> %s  (+%s seeds)  %s\n' "$name" "$seconds" "${execs:-?}" \
      "${before:-?}" "${after:-?}" "${added:-0}" "${found:-no findings}"
  done
  return $status
}

coverage() {
  local name=$1 file=${2:-}
  known_target "$name"
  ZT_BUILD_TARGETS="fuzz_$name" "$ZT_ROOT/tools/build.sh" fuzzcov
  local dir="$ZT_BUILD/fuzzcov/fuzz" profile="$ZT_BUILD/fuzzcov/profiles/$name"
  rm -rf "$profile"
  mkdir -p "$profile"
  local corpus
  corpus=$(work_corpus "$name")
  # Each input once; the profile is written at exit.
  LLVM_PROFILE_FILE="$profile/run.profraw" "$dir/fuzz_$name" -runs=0 -rss_limit_mb=4096 "$corpus" >/dev/null 2>&1 || true
  llvm-profdata merge -sparse -o "$profile/merged.profdata" "$profile/run.profraw"
  local binary="$dir/fuzz_$name" data="$profile/merged.profdata"
  if [ -n "$file" ]; then
    # The executable lines of FILE the corpus never reaches: "LINE|  0|code".
    llvm-cov show "$binary" -instr-profile="$data" -use-color=false |
      awk -v f="${file#./}" '/^\/.*:$/ { on = index($0, f ":") > 0; next } on' | grep -E '^ *[0-9]+\| +0\|' || true
  else
    llvm-cov report "$binary" -instr-profile="$data" -use-color=false -show-region-summary=false \
      -show-branch-summary=false -show-instantiation-summary=false | sed -E 's|^(\.\./)+||'
  fi
}

case "${1:-}" in
  all) run_all "${2:-60}" "${@:3}" ;;
  coverage) coverage "${2:?usage: ./zt fuzz coverage NAME [FILE]}" "${3:-}" ;;
  *) run_one "$1" "${2:-60}" ;;
esac

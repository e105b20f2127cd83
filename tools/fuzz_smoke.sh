#!/usr/bin/env bash
# One fuzz target's smoke run for ctest: the committed seeds, a dictionary, a
# fixed random seed and a fixed number of runs (no time limit, which would
# make the run depend on the machine's load), from an empty scratch corpus,
# so that a run is the same on every machine and every day. Finding new
# faults is the job of "./zt fuzz all".
#   fuzz_smoke.sh EXECUTABLE DICTIONARY|- RUNS SEEDS SCRATCH
# RUNS counts the seeds too: every seed runs once, then mutations fill the rest.
set -euo pipefail
executable=$1 dictionary=$2 runs=$3 seeds=$4 scratch=$5
rm -rf "$scratch"
mkdir -p "$scratch/corpus"
options=(-seed=1 -runs="$runs" -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$scratch/")
[ "$dictionary" = - ] || options+=(-dict="$dictionary")
# Values the target compares steer the mutations, and pointers among them
# move with address space randomisation: run without it, or where that is not
# allowed, without comparison feedback.
launcher=()
if setarch -R true 2>/dev/null; then
  launcher=(setarch -R)
else
  options+=(-use_cmp=0)
fi
exec "${launcher[@]}" "$executable" "${options[@]}" "$scratch/corpus" "$seeds"

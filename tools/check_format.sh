#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from what the repository's
# .clang-format makes of it; with --fix, formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' | grep -v '^tests/fixtures/translated/')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if clang-format --dry-run -Werror "${files[@]}" 2>"$report"; then
  echo "format: ${#files[@]} files match .clang-format"
else
  grep -E '^[^ ].*: (error|warning):' "$report" | cut -d: -f1 | sort -u | sed 's/^/needs formatting: /'
  echo "run tools/check_format.sh --fix"
  exit 1
fi

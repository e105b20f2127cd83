#!/usr/bin/env bash
# Builds every configuration and runs every test layer: host unit tests,
# the Windows build under Wine (unit and end-to-end), and a short run of each
# fuzz target. Ends with one summary line over all layers.
set -uo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"

"$ZT_ROOT/tools/build.sh" host win64 fuzz || exit 1

total_passed=0
total_failed=0
status=0
for config in host win64 fuzz; do
  zt_say "tests: $config"
  log="$ZT_BUILD/$config/ctest-output.txt"
  (cd "$ZT_BUILD/$config" && ctest --output-on-failure --timeout 900 -j "$(nproc)") 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    all=$(sed -E 's/.* tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total_passed=$((total_passed + all - failed))
    total_failed=$((total_failed + failed))
  else
    status=1
  fi
done
echo "all layers: $total_passed passed, $total_failed failed"
exit $status

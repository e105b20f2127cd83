# Shared settings for the build and test scripts (sourced, not run).
ZT_ROOT=${ZT_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
ZT_CACHE=${ZT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zenta}
ZT_BUILD=${ZT_BUILD:-$ZT_ROOT/build}
mkdir -p "$ZT_CACHE"

zt_say() { printf '\033[1m[zt]\033[0m %s\n' "$*" >&2; }

# The cross-built dependencies: one prefix merging each library's own cache
# folder (tools/win64-deps.sh), keyed by the libraries' keys, so changing one
# recipe or upgrading one source package rebuilds that library alone.
zt_deps_prefix() {
  declare -F zt_win64_deps_key >/dev/null || source "$ZT_ROOT/tools/win64-deps.sh"
  echo "$ZT_CACHE/win64-deps-$(zt_win64_deps_key)"
}

# Google Benchmark and pugixml for the win64 benchmarks: built only on request
# ("./zt bench --win64"), into their own folder so the tests never need them.
zt_bench_deps_prefix() {
  local v=""
  for p in libbenchmark-dev libpugixml-dev g++-mingw-w64-x86-64-posix; do
    v+="$p=$(dpkg-query -W -f='${source:Version}' "$p" 2>/dev/null);"
  done
  echo "$ZT_CACHE/win64-bench-deps-$(printf '%s' "$v" | sha1sum | cut -c1-12)"
}

#!/usr/bin/env bash
# Configures (once) and builds the named configurations: host, win64, fuzz,
# and fuzzcov (the fuzz targets with coverage instead of sanitizers; built only
# on request, by "./zt fuzz coverage"). With ZT_BUILD_TARGETS set, builds just
# those targets.
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"

# A compiler cache, when the machine has one, lets a second checkout of the
# tree (a work tree, a clean clone) reuse the objects the first one built.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$ZT_ROOT" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

for config in "$@"; do
  dir="$ZT_BUILD/$config"
  args=(-G Ninja -S "$ZT_ROOT" -B "$dir" "${launcher[@]}")
  case "$config" in
    host) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    win64)
      prefix=$(zt_deps_prefix)
      # The libraries CMake found are cached by path: when any of them lies in
      # another dependencies' prefix than this one, configure afresh so
      # nothing links the old copies.
      if [ -f "$dir/CMakeCache.txt" ] &&
        grep -F "=$ZT_CACHE/win64-deps-" "$dir/CMakeCache.txt" | grep -qvF "=$prefix"; then
        rm -f "$dir/CMakeCache.txt"
      fi
      args+=(-DCMAKE_TOOLCHAIN_FILE="$ZT_ROOT/cmake/mingw-w64.cmake" -DZT_DEPS_PREFIX="$prefix"
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$prefix"
        -DCMAKE_CROSSCOMPILING_EMULATOR="$ZT_ROOT/tools/wine-run.sh")
      # The benchmarks' libraries, once "./zt bench --win64" has built them.
      bench_prefix=$(zt_bench_deps_prefix)
      [ -f "$bench_prefix/.complete" ] || bench_prefix=""
      args+=(-DZT_BENCH_DEPS_PREFIX="$bench_prefix")
      ;;
    fuzz) args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZT_FUZZ=ON -DZT_SANITIZE=ON
        -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    fuzzcov) args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZT_FUZZ=ON -DZT_COVERAGE=ON
        -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    *) zt_say "unknown configuration $config"; exit 2 ;;
  esac
  # Configuring again is cheap and keeps the build files in step with the
  # CMake files even when ninja could not read its own.
  cmake "${args[@]}" >/dev/null
  zt_say "building $config"
  if [ -n "${ZT_BUILD_TARGETS:-}" ]; then
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "$(nproc)" --target $ZT_BUILD_TARGETS
  else
    cmake --build "$dir" -j "$(nproc)"
  fi
done

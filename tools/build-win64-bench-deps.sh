#!/usr/bin/env bash
# Cross-builds Google Benchmark and pugixml (the data benchmarks' reference)
# from Debian's source packages for the win64 benchmarks. Does nothing when
# the cache folder is complete.
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"

prefix=$(zt_bench_deps_prefix)
[ -f "$prefix/.complete" ] && exit 0
zt_say "building the Windows benchmark libraries into $prefix"

source "$ZT_ROOT/tools/deb-source.sh"
zt_enable_deb_src

work="$ZT_CACHE/bench-deps-work"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$ZT_ROOT/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF)

zt_say "google benchmark"
d=$(fetch benchmark)
# Debian's build names the version, which the sources would read from git.
version=$(dpkg-parsechangelog -l "$d/debian/changelog" -S Version | sed 's/-[^-]*$//')
cmake -S "$d" -B "$work/benchmark-build" "${cmake_cross[@]}" -DGIT_VERSION="$version" -DBENCHMARK_ENABLE_TESTING=OFF \
  -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
  -DBENCHMARK_INSTALL_DOCS=OFF >/dev/null
cmake --build "$work/benchmark-build" >/dev/null
cmake --install "$work/benchmark-build" >/dev/null

zt_say "pugixml"
d=$(fetch pugixml)
cmake -S "$d" -B "$work/pugixml-build" "${cmake_cross[@]}" -DPUGIXML_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/pugixml-build" >/dev/null
cmake --install "$work/pugixml-build" >/dev/null

rm -rf "$work"
touch "$prefix/.complete"
zt_say "Windows benchmark libraries ready"

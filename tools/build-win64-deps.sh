#!/usr/bin/env bash
# Cross-builds the Windows dependencies (libpng, libjpeg-turbo, libogg,
# libvorbis, FreeType, GoogleTest) from Debian's source packages into a cache
# folder keyed by their versions. Does nothing when that folder is complete.
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"

prefix=$(zt_deps_prefix)
[ -f "$prefix/.complete" ] && exit 0
zt_say "building Windows dependencies into $prefix"

source "$ZT_ROOT/tools/deb-source.sh"
zt_enable_deb_src

work="$ZT_CACHE/deps-work"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"
export CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix
jobs=$(nproc)
cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$ZT_ROOT/cmake/mingw-w64.cmake" -DZT_DEPS_PREFIX="$prefix"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)

zt_say "libogg"
d=$(fetch libogg); cd "$d"
./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static >/dev/null
make -s -j"$jobs" >/dev/null
make -s install >/dev/null

zt_say "libvorbis"
d=$(fetch libvorbis); cd "$d"
CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
  ./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static \
  --with-ogg="$prefix" --disable-docs --disable-examples >/dev/null
make -s -j"$jobs" >/dev/null
make -s install >/dev/null

zt_say "libpng"
d=$(fetch libpng1.6)
cmake -S "$d" -B "$work/png-build" "${cmake_cross[@]}" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF >/dev/null
cmake --build "$work/png-build" >/dev/null
cmake --install "$work/png-build" >/dev/null

zt_say "libjpeg-turbo"
d=$(fetch libjpeg-turbo)
cmake -S "$d" -B "$work/jpeg-build" "${cmake_cross[@]}" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF \
  -DWITH_SIMD=OFF >/dev/null
cmake --build "$work/jpeg-build" >/dev/null
cmake --install "$work/jpeg-build" >/dev/null

zt_say "freetype"
d=$(fetch freetype)
cmake -S "$d" -B "$work/ft-build" "${cmake_cross[@]}" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON >/dev/null
cmake --build "$work/ft-build" >/dev/null
cmake --install "$work/ft-build" >/dev/null

zt_say "googletest"
cmake -S /usr/src/googletest -B "$work/gtest-build" "${cmake_cross[@]}" -Dgtest_disable_pthreads=OFF \
  -DCMAKE_CXX_FLAGS="-static-libgcc -static-libstdc++" >/dev/null
cmake --build "$work/gtest-build" >/dev/null
cmake --install "$work/gtest-build" >/dev/null

rm -rf "$work"
touch "$prefix/.complete"
zt_say "Windows dependencies ready"

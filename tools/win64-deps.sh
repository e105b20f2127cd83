# The Windows dependencies: one recipe per library, cross-built from Debian's
# source packages (sourced, not run; needs common.sh sourced first).
#
# Each library is built into its own cache folder, keyed by its recipe's text,
# the versions of the packages it is built from and with, and the keys of the
# libraries it needs. Changing one recipe rebuilds that library (and those
# built on it) and nothing else. The prefix the builds use merges the folders
# with hard links, so assembling a new one takes a moment.

# Build order: a library comes after those it needs.
zt_win64_deps=(libogg libvorbis libpng libjpeg-turbo freetype googletest)
# The installed packages whose versions key each build: the native package
# made from the same source (so a Debian upgrade rebuilds), and tools.
declare -gA zt_win64_dep_packages=(
  [libogg]="libogg-dev"
  [libvorbis]="libvorbis-dev"
  [libpng]="libpng-dev libz-mingw-w64-dev"
  [libjpeg-turbo]="libjpeg62-turbo-dev nasm"
  [freetype]="libfreetype-dev libz-mingw-w64-dev"
  [googletest]="googletest"
)
declare -gA zt_win64_dep_needs=([libvorbis]=libogg)

# Every recipe runs in an empty scratch folder with CC/CXX set to the cross
# compilers. Arguments: the library's cache folder (its install prefix), the
# staging root its install goes under (DESTDIR), and the folder of the library
# it needs, if any.

zt_cross_cmake() { # source build-folder prefix [options...]
  local src=$1 build=$2 prefix=$3
  shift 3
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ZT_ROOT/cmake/mingw-w64.cmake" \
    -DZT_DEPS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@"
}

zt_recipe_libogg() {
  local prefix=$1 stage=$2 d
  d=$(fetch libogg)
  (cd "$d" && ./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static >/dev/null &&
    make -s -j"$(nproc)" >/dev/null && make -s install DESTDIR="$stage" >/dev/null)
}

zt_recipe_libvorbis() {
  local prefix=$1 stage=$2 ogg=$3 d
  d=$(fetch libvorbis)
  (cd "$d" && CPPFLAGS="-I$ogg/include" LDFLAGS="-L$ogg/lib" \
    ./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static \
    --with-ogg="$ogg" --disable-docs --disable-examples >/dev/null &&
    make -s -j"$(nproc)" >/dev/null && make -s install DESTDIR="$stage" >/dev/null)
}

zt_recipe_libpng() {
  local prefix=$1 stage=$2 d
  d=$(fetch libpng1.6)
  zt_cross_cmake "$d" build "$prefix" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_BUILD_ZLIB=OFF >/dev/null
  cmake --build build >/dev/null
  DESTDIR="$stage" cmake --install build >/dev/null
}

# With its x86-64 SIMD code (assembled by nasm), chosen at run time by CPU
# features; JSIMD_FORCENONE=1 in the environment turns it off.
zt_recipe_libjpeg_turbo() {
  local prefix=$1 stage=$2 d
  d=$(fetch libjpeg-turbo)
  if ! zt_cross_cmake "$d" build "$prefix" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON \
    -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm >configure.log 2>&1 ||
    ! grep -q 'SIMD extensions: x86_64' configure.log; then
    cat configure.log >&2
    zt_say "libjpeg-turbo: SIMD is not on"
    return 1
  fi
  cmake --build build >/dev/null
  DESTDIR="$stage" cmake --install build >/dev/null
}

zt_recipe_freetype() {
  local prefix=$1 stage=$2 d
  d=$(fetch freetype)
  zt_cross_cmake "$d" build "$prefix" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON >/dev/null
  cmake --build build >/dev/null
  DESTDIR="$stage" cmake --install build >/dev/null
}

zt_recipe_googletest() {
  local prefix=$1 stage=$2
  zt_cross_cmake /usr/src/googletest build "$prefix" -Dgtest_disable_pthreads=OFF \
    -DCMAKE_CXX_FLAGS="-static-libgcc -static-libstdc++" >/dev/null
  cmake --build build >/dev/null
  DESTDIR="$stage" cmake --install build >/dev/null
}

# The versions of every package in the table, read once (one dpkg-query).
declare -gA zt_win64_dep_versions=()
zt_win64_dep_read_versions() {
  local name p v all=(g++-mingw-w64-x86-64-posix)
  # shellcheck disable=SC2206
  for name in "${zt_win64_deps[@]}"; do all+=(${zt_win64_dep_packages[$name]}); done
  while IFS='=' read -r p v; do
    zt_win64_dep_versions[$p]=$v
  done < <(dpkg-query -W -f='${Package}=${source:Version}\n' "${all[@]}" 2>/dev/null || true)
}
zt_win64_dep_read_versions

zt_package_versions() { # packages... -> "name=version;" each
  local p
  for p in "$@"; do printf '%s=%s;' "$p" "${zt_win64_dep_versions[$p]:-}"; done
}

# One library's key: what its build reads from this tree and the machine.
zt_win64_dep_key() {
  local name=$1 need=${zt_win64_dep_needs[$1]:-}
  {
    declare -f "zt_recipe_${name//-/_}" zt_cross_cmake
    cat "$ZT_ROOT/cmake/mingw-w64.cmake"
    # shellcheck disable=SC2086
    zt_package_versions ${zt_win64_dep_packages[$name]} g++-mingw-w64-x86-64-posix
    [ -z "$need" ] || echo "needs $need $(zt_win64_dep_key "$need")"
  } | sha1sum | cut -c1-12
}
zt_win64_dep_dir() { echo "$ZT_CACHE/win64-dep-$1-$(zt_win64_dep_key "$1")"; }

# The merged prefix's key: the keys of all the libraries in it.
zt_win64_deps_key() {
  local name
  for name in "${zt_win64_deps[@]}"; do echo "$name $(zt_win64_dep_key "$name")"; done | sha1sum | cut -c1-12
}

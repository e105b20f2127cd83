#!/usr/bin/env bash
# Cross-builds the Windows dependencies (libpng, libjpeg-turbo, libogg,
# libvorbis, FreeType, GoogleTest; recipes in win64-deps.sh) from Debian's
# source packages. Builds only the libraries whose cache folder is missing,
# then merges them into the prefix the win64 build uses.
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
source "$ZT_ROOT/tools/win64-deps.sh"

prefix=$(zt_deps_prefix)
[ -f "$prefix/.complete" ] && exit 0

source "$ZT_ROOT/tools/deb-source.sh"
export CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix

# Several checkouts share the cache: each build works in its own scratch
# folder and moves its result into place in one step, complete or not at all.
build_dep() {
  local name=$1 dir need="" stage start=$SECONDS
  dir=$(zt_win64_dep_dir "$name")
  [ -f "$dir/.complete" ] && return 0
  [ -z "${zt_win64_dep_needs[$name]:-}" ] || need=$(zt_win64_dep_dir "${zt_win64_dep_needs[$name]}")
  zt_say "building $name into $dir"
  zt_enable_deb_src
  work=$(mktemp -d "$ZT_CACHE/deps-work.XXXXXX")
  stage="$work/stage"
  (
    cd "$work"
    "zt_recipe_${name//-/_}" "$dir" "$stage" "$need"
  )
  touch "$stage$dir/.complete"
  # Another checkout may have finished the same build meanwhile: keep its.
  mv -T "$stage$dir" "$dir" 2>/dev/null || [ -f "$dir/.complete" ]
  rm -rf "$work"
  zt_say "$name built in $((SECONDS - start)) s"
}

for name in "${zt_win64_deps[@]}"; do build_dep "$name"; done

merged=$(mktemp -d "$prefix.XXXXXX")
for name in "${zt_win64_deps[@]}"; do
  # Hard links: no copy of the data. Two libraries installing the same file
  # would fail here rather than overwrite each other.
  cp -al "$(zt_win64_dep_dir "$name")/." "$merged/"
  rm "$merged/.complete"
done
touch "$merged/.complete"
mv -T "$merged" "$prefix" 2>/dev/null || { rm -rf "$merged"; [ -f "$prefix/.complete" ]; }
zt_say "Windows dependencies ready in $prefix"

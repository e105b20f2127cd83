#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian 12 machine and builds the
# Windows dependencies into the cache. Idempotent: a second run only checks.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tools/common.sh"

packages=(
  cmake ninja-build bison flex g++ clang libclang-rt-14-dev pkg-config
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  libgtest-dev googletest libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg-dev libogg-dev libvorbis-dev libfreetype-dev
  libpugixml-dev glslang-dev glslang-tools spirv-tools libegl-dev libgles-dev libegl-mesa0
  mesa-vulkan-drivers libvulkan-dev clang-format
  wine wine64 xvfb xauth x11-utils libgl1-mesa-dri xdotool xclip imagemagick sox iproute2
  dpkg-dev libstb-dev nasm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  zt_say "installing: ${missing[*]}"
  sudo_cmd=(); [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

"$here/tools/fetch-test-images.sh"
"$here/tools/build-win64-deps.sh"

#!/usr/bin/env bash
# Keeps the codec libraries' own test images in the cache for the image tests:
# libpng's suite and crashers, and libjpeg-turbo's test images. The unpacked
# sources are removed afterwards; only the images stay. Idempotent.
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
source "$ZT_ROOT/tools/deb-source.sh"

dest="$ZT_CACHE/test-images"
[ -f "$dest/.complete" ] && exit 0
zt_enable_deb_src
work="$ZT_CACHE/test-images-work"
rm -rf "$work" "$dest"
mkdir -p "$dest/pngsuite" "$dest/pngcrashers" "$dest/jpeg"

d=$(fetch libpng1.6)
cp "$d"/contrib/pngsuite/*.png "$dest/pngsuite/"
cp "$d"/contrib/testpngs/crashers/*.png "$dest/pngcrashers/"

d=$(fetch libjpeg-turbo)
if [ -d "$d/testimages" ]; then
  cp "$d"/testimages/*.jpg "$dest/jpeg/" 2>/dev/null || true
fi

cd "$ZT_CACHE" && rm -rf "$work"
touch "$dest/.complete"
zt_say "test images in $dest"

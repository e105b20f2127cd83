#!/usr/bin/env bash
# The Windows dependencies' cache keys: editing one library's recipe changes
# its key and the keys of the libraries built on it, and no other; the merged
# prefix follows; a comment in a recipe changes nothing.
set -euo pipefail
source "$(cd "$(dirname "$0")/../.." && pwd)/tools/common.sh"
source "$ZT_ROOT/tools/win64-deps.sh"

keys() { for n in "${zt_win64_deps[@]}"; do echo "$n $(zt_win64_dep_key "$n")"; done; }
changed() { diff <(echo "$1") <(echo "$2") | sed -n 's/^> \([^ ]*\) .*/\1/p' | xargs; }
fail() { echo "FAIL: $*"; exit 1; }

before=$(keys)
prefix=$(zt_deps_prefix)
[ "$(keys)" = "$before" ] || fail "keys differ between two reads"

original=$(declare -f zt_recipe_libogg)
eval "$(sed 's/--enable-static/--enable-static --disable-crc/' <<<"$original")"
[ "$(changed "$before" "$(keys)")" = "libogg libvorbis" ] || fail "libogg's recipe changed: $(changed "$before" "$(keys)")"
[ "$(zt_deps_prefix)" != "$prefix" ] || fail "the merged prefix kept its key"
eval "$original"

original=$(declare -f zt_recipe_libjpeg_turbo)
eval "$(sed 's/-DWITH_SIMD=ON/-DWITH_SIMD=OFF/' <<<"$original")"
[ "$(changed "$before" "$(keys)")" = "libjpeg-turbo" ] || fail "libjpeg-turbo's recipe changed: $(changed "$before" "$(keys)")"
eval "$original"

# A comment is no part of the function text bash keeps.
eval "$(sed 's/^{/{\n# a note/' <<<"$(declare -f zt_recipe_libpng)")"
[ "$(keys)" = "$before" ] || fail "a comment changed a key"
echo "keys: one recipe's change reaches that library and those built on it"

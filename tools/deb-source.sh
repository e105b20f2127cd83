# Fetching Debian source packages for the cross builds (sourced, not run).
# Needs common.sh sourced first, and $work set to a scratch folder.

zt_sudo=(); [ "$(id -u)" = 0 ] || zt_sudo=(sudo)

# apt-get source needs deb-src entries: derive them from the machine's own
# deb entries, so no package host is ever written down here.
zt_enable_deb_src() {
  grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
  local tmp f
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp"; echo >>"$tmp"
  done
  if [ -s "$tmp" ]; then
    "${zt_sudo[@]}" cp "$tmp" /etc/apt/sources.list.d/zenta-deb-src.sources
  fi
  : >"$tmp"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && grep -E '^deb ' "$f" | sed -E 's/^deb /deb-src /' >>"$tmp" || true
  done
  if [ -s "$tmp" ]; then
    "${zt_sudo[@]}" cp "$tmp" /etc/apt/sources.list.d/zenta-deb-src.list
  fi
  rm -f "$tmp"
  "${zt_sudo[@]}" chmod 644 /etc/apt/sources.list.d/zenta-deb-src.* 2>/dev/null || true
  "${zt_sudo[@]}" apt-get update -q
}

fetch() { # source package name -> prints the unpacked folder
  local pkg=$1 v
  mkdir -p "$work/$pkg" && cd "$work/$pkg"
  # Newest version first; a version a source archive no longer serves is skipped.
  for v in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -rV | uniq); do
    rm -f ./*.dsc
    if apt-get source -qq --download-only "$pkg=$v" >/dev/null 2>&1 && ls ./*.dsc >/dev/null 2>&1; then
      dpkg-source -x --no-check ./*.dsc src >/dev/null
      echo "$work/$pkg/src"
      return 0
    fi
  done
  zt_say "could not download the source package $pkg"
  return 1
}

#!/usr/bin/env bash
# Installs numloto from a build folder and checks what lands where:
#   install: cmake --install with DESTDIR and prefix /usr
#   deb:     cpack -G DEB, then the package's contents and fields
# Usage: check_install.sh install|deb BUILD_DIR APP_ID VERSION "ICON SIZES"
set -euo pipefail
mode=$1 build=$2 id=$3 version=$4 sizes=$5

tmp=$(mktemp -d)
# cmake --install rewrites the build folder's install_manifest.txt; keep the
# user's own (it is how a source install is removed).
manifest=$build/install_manifest.txt
[[ -e $manifest ]] && cp -p "$manifest" "$tmp/manifest.keep"
cleanup() {
  if [[ $mode == install ]]; then
    if [[ -e $tmp/manifest.keep ]]; then cp -p "$tmp/manifest.keep" "$manifest"; else rm -f "$manifest"; fi
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

expected() {
  {
    echo usr/bin/numloto
    echo "usr/share/applications/$id.desktop"
    echo "usr/share/metainfo/$id.metainfo.xml"
    echo "usr/share/icons/hicolor/scalable/apps/$id.svg"
    for s in $sizes; do echo "usr/share/icons/hicolor/${s}x${s}/apps/$id.png"; done
  } | sort
}

# The installed tree under $1 holds exactly the expected files, and they
# are what they claim to be.
check_tree() {
  local root=$1
  diff -u <(expected) <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
    fail "installed files differ from the expected list"
  [[ -x $root/usr/bin/numloto ]] || fail "usr/bin/numloto is not executable"
  grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "desktop entry names another icon"
  local meta=$root/usr/share/metainfo/$id.metainfo.xml
  grep -q "<id>$id</id>" "$meta" || fail "metainfo id is not $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" || fail "metainfo launches another entry"
  grep -q "<release version=\"$version\"" "$meta" || fail "metainfo has no release $version"
  for s in $sizes; do
    local png=$root/usr/share/icons/hicolor/${s}x${s}/apps/$id.png
    # PNG signature, then the IHDR width and height as 4-byte big-endian.
    [[ $(od -An -tx1 -N8 "$png" | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$png is not a PNG"
    [[ $(od -An -tu1 -j16 -N8 "$png" | tr -s ' ') == " 0 0 $((s >> 8)) $((s & 255)) 0 0 $((s >> 8)) $((s & 255))" ]] ||
      fail "$png is not ${s}x${s}"
  done
}

case $mode in
install)
  DESTDIR=$tmp/root cmake --install "$build" --prefix /usr
  check_tree "$tmp/root"
  ;;
deb)
  (cd "$build" && cpack -G DEB -B "$tmp/out")
  debs=("$tmp"/out/*.deb)
  [[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "cpack made no single .deb"
  deb=${debs[0]}
  arch=$(dpkg --print-architecture)
  [[ $(basename "$deb") == "numloto_${version}_${arch}.deb" ]] || fail "unexpected file name $(basename "$deb")"
  dpkg-deb -I "$deb"

  # Contents as the package lists them, then as they unpack.
  diff -u <(expected) <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort) ||
    fail "package contents differ from the expected list"
  dpkg-deb -x "$deb" "$tmp/root"
  check_tree "$tmp/root"

  [[ $(dpkg-deb -f "$deb" Package) == numloto ]] || fail "Package field"
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "Version field"
  [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "Architecture field"
  dpkg-deb -f "$deb" Recommends | grep -qw qt6-translations-l10n || fail "Recommends lacks Qt's translations"

  # Depends names exactly the packages that hold the libraries the program
  # links directly.
  exe=$tmp/root/usr/bin/numloto
  needed=$(objdump -p "$exe" | awk '$1 == "NEEDED" {print $2}')
  [[ -n $needed ]] || fail "the program links no shared library"
  # ldd may find a library under /lib where dpkg knows it under /usr/lib
  # (merged /usr) or the other way round: ask for both in one call.
  candidates=()
  while read -r soname _ path _; do
    grep -qx "$soname" <<<"$needed" || continue
    candidates+=("$path" "${path#/usr}" "/usr${path#/usr}")
  done < <(ldd "$exe" | grep '=> /')
  owners=$(dpkg -S "${candidates[@]}" 2>/dev/null || true)
  linked=()
  for soname in $needed; do
    owner=$(grep -m1 "/$soname\$" <<<"$owners") || fail "no package holds $soname"
    linked+=("${owner%%:*}")
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  diff -u <(printf '%s\n' "${linked[@]}" | sort -u) \
          <(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | sort -u) ||
    fail "Depends is not the packages of the linked libraries"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "OK: $mode"

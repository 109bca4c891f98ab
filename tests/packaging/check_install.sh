#!/usr/bin/env bash
# Installs numloto from a build folder and checks what lands where:
#   install: cmake --install with DESTDIR and prefix /usr; the manual pages
#            render without a warning
#   units:   cmake --install into a prefix of its own; systemd-analyze
#            verifies the timer and its services there
#   deb:     the package as scripts/build-deb makes it (Debian's flags),
#            its contents and fields; lintian finds no error, no warning, and
#            neither unhardened nor unstripped programs
# Usage: check_install.sh install|units|deb BUILD_DIR APP_ID VERSION "ICON SIZES"
set -euo pipefail
mode=$1 build=$2 id=$3 version=$4 sizes=$5

tmp=$(mktemp -d)
# cmake --install rewrites the build folder's install_manifest.txt; keep the
# user's own (it is how a source install is removed).
manifest=$build/install_manifest.txt
[[ -e $manifest ]] && cp -p "$manifest" "$tmp/manifest.keep"
cleanup() {
  if [[ $mode == install || $mode == units ]]; then
    if [[ -e $tmp/manifest.keep ]]; then cp -p "$tmp/manifest.keep" "$manifest"; else rm -f "$manifest"; fi
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

pages=(usr/share/man/man1/numloto.1.gz usr/share/man/man1/numloto-cli.1.gz
       usr/share/man/ja/man1/numloto.1.gz usr/share/man/ja/man1/numloto-cli.1.gz)

expected() {
  {
    echo usr/bin/numloto
    echo usr/bin/numloto-cli
    printf '%s\n' "${pages[@]}"
    echo usr/lib/systemd/user/numloto-update.service
    echo usr/lib/systemd/user/numloto-update-failed.service
    echo usr/lib/systemd/user/numloto-update.timer
    echo usr/share/doc/numloto/changelog.gz
    echo usr/share/doc/numloto/copyright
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
  [[ -x $root/usr/bin/numloto-cli ]] || fail "usr/bin/numloto-cli is not executable"
  check_services "$root/usr/lib/systemd/user" /usr
  grep -q "<project_license>MIT</project_license>" "$root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "metainfo names no licence"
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

# The services in the folder $1 run the command installed under the prefix
# $2: the update with its notifications, and the failure's notification
# from the file where the update keeps the reason.
check_services() {
  local dir=$1
  grep -qx "ExecStart=$2/bin/numloto-cli update -q --notify --failure-file %t/numloto/update-failure" \
    "$dir/numloto-update.service" || fail "the update service does not run the command of its prefix"
  grep -qx "OnFailure=numloto-update-failed.service" "$dir/numloto-update.service" ||
    fail "a failed update tells no one"
  grep -qx "ExecStart=$2/bin/numloto-cli notify-failure %t/numloto/update-failure" \
    "$dir/numloto-update-failed.service" || fail "the failure service does not run the command of its prefix"
}

# man -l renders the page without a word on stderr: in UTF-8, as lintian
# asks it, and the English pages in plain ASCII too.
check_page() {
  local page=$1 locales=(C.UTF-8) warnings
  [[ $page != */ja/* ]] && locales+=(C)
  for locale in "${locales[@]}"; do
    warnings=$(env -i PATH="$PATH" LC_ALL="$locale" MANWIDTH=80 MANROFFSEQ= man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man -l $page ($locale): $warnings"
  done
}

case $mode in
install)
  DESTDIR=$tmp/root cmake --install "$build" --prefix /usr
  check_tree "$tmp/root"
  for page in "${pages[@]}"; do check_page "$tmp/root/$page"; done
  ;;
units)
  # A prefix of its own, so that the service names a command that is there.
  cmake --install "$build" --prefix "$tmp/usr" >/dev/null
  check_services "$tmp/usr/lib/systemd/user" "$tmp/usr"
  mkdir -m 700 "$tmp/runtime"
  units=$tmp/usr/lib/systemd/user
  out=$(MANPATH=$tmp/usr/share/man XDG_RUNTIME_DIR=$tmp/runtime systemd-analyze verify --user \
    "$units/numloto-update.service" "$units/numloto-update-failed.service" "$units/numloto-update.timer" 2>&1) ||
    fail "systemd-analyze verify: $out"
  [[ -z $out ]] || fail "systemd-analyze verify warns: $out"
  ;;
deb)
  # Built apart, as a packager builds it: Debian's flags, the program alone
  # (with the compiler launcher of this build, if any, so ccache serves it).
  launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$build/CMakeCache.txt")
  "$(dirname "$0")/../../scripts/build-deb" "$tmp/out" ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher} >/dev/null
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
  dpkg-deb -f "$deb" Recommends | grep -qw xdg-utils || fail "Recommends lacks xdg-utils, which opens the folder"

  # Depends names exactly the packages that hold the libraries the programs
  # link directly.
  exes=("$tmp/root/usr/bin/numloto" "$tmp/root/usr/bin/numloto-cli")
  needed=$(for exe in "${exes[@]}"; do objdump -p "$exe" | awk '$1 == "NEEDED" {print $2}'; done | sort -u)
  [[ -n $needed ]] || fail "the programs link no shared library"
  # ldd may find a library under /lib where dpkg knows it under /usr/lib
  # (merged /usr) or the other way round: ask for both in one call.
  candidates=()
  while read -r soname _ path _; do
    grep -qx "$soname" <<<"$needed" || continue
    candidates+=("$path" "${path#/usr}" "/usr${path#/usr}")
  done < <(for exe in "${exes[@]}"; do ldd "$exe"; done | grep '=> /' | sort -u)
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

  # Lintian: no error, no warning; and hardened and stripped as Debian's own
  # packages are (these three are information tags).
  lintian -I --pedantic --fail-on error,warning --tag-display-limit 0 "$deb" | tee "$tmp/lintian" || fail "lintian"
  if grep -E 'hardening-no-bindnow|hardening-no-fortify-functions|binary-has-unneeded-section' "$tmp/lintian"; then
    fail "the programs are not hardened or stripped as a Debian package's"
  fi
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "OK: $mode"

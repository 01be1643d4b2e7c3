#!/usr/bin/env bash
# Builds the Debian package of the Linux program with dpkg-deb:
#   build-packages/tessary_<version>_amd64.deb
# from build/src/tessary (the normal RelWithDebInfo build, -O2 -g, stripped here as Debian's own
# packaging strips: the same optimised code the tests ran, without its debug information). The
# build folder is configured and built first when needed; one configured with test settings (another
# start address or frontend folder, sanitizers) is refused. The package's other files are in
# packaging/linux/. TESSARY_DEB_BUILD names another build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSARY_DEB_BUILD:-$root/build}"
out="${TESSARY_PACKAGE_DIR:-$root/build-packages}"
jobs="${TESSARY_JOBS:-2}"
maintainer="${TESSARY_DEB_MAINTAINER:-tessary <support@tsy.io>}"
fail() { echo "package-deb: $*" >&2; exit 1; }
# shellcheck source=tools/release-common.sh
source "$root/tools/release-common.sh"

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
[[ -f "$build/CMakeCache.txt" ]] || cmake -G Ninja -S "$root" -B "$build" >&2
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
[[ "$(cache TESSARY_START_URL)" == "https://app.tsy.io/" ]] || fail "$build starts at $(cache TESSARY_START_URL), not the product's address"
[[ "$(realpath -m "$(cache TESSARY_FRONTEND_DIR)")" == "$root/dist" ]] || fail "$build takes its pages from $(cache TESSARY_FRONTEND_DIR), not dist/"
[[ -z "$(cache TESSARY_SANITIZE)" ]] || fail "$build is a sanitizer build"
[[ "$(cache TESSARY_GTK)" == ON ]] || fail "$build has no GTK backend"
[[ "$(cache TESSARY_HARDEN)" != OFF ]] || fail "$build is built without the hardening flags"
# An empty build type is the project's default, RelWithDebInfo.
case "$(cache CMAKE_BUILD_TYPE)" in ""|RelWithDebInfo|Release) ;; *) fail "$build is a $(cache CMAKE_BUILD_TYPE) build" ;; esac
ninja -C "$build" -j"$jobs" tessary >&2

version="$(release_version)" || fail "no version"
epoch="$(release_epoch)" || fail "no build time"
arch="$(dpkg --print-architecture)"
# The program's own package description (context/CMakeLists.txt) without the product name in
# front, which Debian's synopsis leaves out.
description="desktop shell — a native window around $(cache TESSARY_START_URL | sed 's|^\([a-z]*://[^/]*\).*|\1|')"

mkdir -p "$out"
work="$(mktemp -d "$out/.deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
pkg="$work/root"
umask 022
install -d "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/share/applications" "$pkg/usr/share/doc/tessary" \
  "$pkg/usr/share/man/man1" "$pkg/usr/share/metainfo"
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
  -o "$pkg/usr/bin/tessary" "$build/src/tessary"
chmod 0755 "$pkg/usr/bin/tessary"
# The copy in the package says it came from a Debian package.
python3 "$root/tools/bundle-marker.py" "$pkg/usr/bin/tessary" DEB

install -m 0644 "$root/packaging/linux/tessary.desktop" "$pkg/usr/share/applications/tessary.desktop"
for icon in 32x32:32x32.png 128x128:128x128.png 256x256:128x128@2x.png; do
  install -D -m 0644 "$root/icons/${icon#*:}" "$pkg/usr/share/icons/hicolor/${icon%%:*}/apps/tessary.png"
done
install -D -m 0644 "$root/icons/logo.svg" "$pkg/usr/share/icons/hicolor/scalable/apps/tessary.svg"
subst() { sed -e "s|@VERSION@|$version|g" -e "s|@MAINTAINER@|$maintainer|g" "$1"; }
# The release date in the metainfo is the commit's day.
sed -e "s|@VERSION@|$version|g" -e "s|@DATE@|$(date -u -d "@$epoch" +%F)|g" \
  "$root/packaging/linux/io.tsy.app.metainfo.xml" > "$pkg/usr/share/metainfo/io.tsy.app.metainfo.xml"
chmod 0644 "$pkg/usr/share/metainfo/io.tsy.app.metainfo.xml"
subst "$root/packaging/linux/copyright.in" > "$pkg/usr/share/doc/tessary/copyright"
subst "$root/packaging/linux/changelog.in" | gzip -9n > "$pkg/usr/share/doc/tessary/changelog.gz"
subst "$root/packaging/linux/tessary.1" | gzip -9n > "$pkg/usr/share/man/man1/tessary.1.gz"
chmod 0644 "$pkg/usr/share/doc/tessary/"* "$pkg/usr/share/man/man1/"*

# Dependencies from the libraries the binary links (dpkg-shlibdeps reads a source control file).
mkdir -p "$work/src/debian"
printf 'Source: tessary\n\nPackage: tessary\nArchitecture: any\n' > "$work/src/debian/control"
depends="$(cd "$work/src" && dpkg-shlibdeps -O -e"$pkg/usr/bin/tessary" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[[ -n "$depends" ]] || fail "dpkg-shlibdeps found no dependencies"

installed_size="$(du -s --apparent-size -k "$pkg/usr" | cut -f1)"
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
    -e "s|@INSTALLED_SIZE@|$installed_size|" -e "s|@DEPENDS@|$depends|" \
    -e "s|@DESCRIPTION@|$description|" "$root/packaging/linux/control.in" > "$pkg/DEBIAN/control"
(cd "$pkg" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$pkg/DEBIAN/md5sums"
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"

deb="$out/tessary_${version}_${arch}.deb"
# dpkg-deb sorts the members and clamps their times to SOURCE_DATE_EPOCH.
SOURCE_DATE_EPOCH="$epoch" dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >&2
release_checksums "$out"
echo "package-deb: built $deb ($(stat -c %s "$deb") bytes)" >&2

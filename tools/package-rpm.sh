#!/usr/bin/env bash
# Builds the RPM of the Linux program with rpmbuild (Debian's rpm package):
#   build-packages/tessary-<version>-1.x86_64.rpm
# from the files of the Debian package, which tools/package-deb.sh (re)builds first: the same
# build, desktop entry, icons, metainfo and manual page, with the program's installer-kind
# letters set to RPM. Its build recipe is packaging/linux/tessary-rpm.in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${TESSARY_PACKAGE_DIR:-$root/build-packages}"
fail() { echo "package-rpm: $*" >&2; exit 1; }
# shellcheck source=tools/release-common.sh
source "$root/tools/release-common.sh"
command -v rpmbuild > /dev/null || fail "rpmbuild missing (Debian package rpm)"

version="$(release_version)" || fail "no version"
epoch="$(release_epoch)" || fail "no build time"
bash "$root/tools/package-deb.sh"
deb="$out/tessary_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || fail "no Debian package $deb"

mkdir -p "$out"
work="$(mktemp -d "$out/.rpm.XXXXXX")"
trap 'rm -rf "$work"' EXIT
umask 022
stage="$work/stage"
dpkg-deb -x "$deb" "$stage"
python3 "$root/tools/bundle-marker.py" "$stage/usr/bin/tessary" RPM
# Fedora keeps licence texts apart from documentation; the Debian changelog stays with Debian.
install -D -m 0644 "$stage/usr/share/doc/tessary/copyright" "$stage/usr/share/licenses/tessary/copyright"
rm -rf "$stage/usr/share/doc"

sed -e "s|@VERSION@|$version|g" -e "s|@STAGE@|$stage|g" "$root/packaging/linux/tessary-rpm.in" \
  > "$work/tessary-rpm"
# Reproducible: build time and file times from SOURCE_DATE_EPOCH, a fixed build host.
SOURCE_DATE_EPOCH="$epoch" rpmbuild -bb --quiet \
  --define "_topdir $work/top" \
  --define "_build_id_links none" \
  --define "use_source_date_epoch_as_buildtime 1" \
  --define "clamp_mtime_to_source_date_epoch 1" \
  --define "_buildhost reproducible" \
  --define "__brp_mangle_shebangs %{nil}" \
  "$work/tessary-rpm" >&2
rpm="$(find "$work/top/RPMS" -name "tessary-$version-1.*.rpm" | head -n1)"
[[ -n "$rpm" ]] || fail "rpmbuild wrote no package"
mv "$rpm" "$out/"
release_checksums "$out"
echo "package-rpm: built $out/$(basename "$rpm") ($(stat -c %s "$out/$(basename "$rpm")") bytes)" >&2

#!/usr/bin/env bash
# Two builds of the same sources, in different folders at different times, give the same bytes:
# tessary.exe, the setup program, the MSI, the .deb and the RPM. The first build is this checkout's
# (build-win32/, build/); the second copies the sources into another folder and builds the two
# programs there, reusing only the Windows libraries of build-win32/deps and the compiler cache,
# then packs everything again. Both use the commit's time as SOURCE_DATE_EPOCH.
# Prints "N passed, N failed, N skipped"; exits 1 on a failure,
# 77 when a tool it needs is missing here.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${TESSARY_PACKAGE_DIR:-$root/build-packages}/reproducible"
rm -rf "$out"
mkdir -p "$out/first" "$out/second"
unset TESSARY_SIGN_PKCS12 TESSARY_SIGN_PASSWORD TESSARY_SIGN_TIMESTAMP_URL TESSARY_PACKAGE_VERSION
unset TESSARY_WIN_BUILD TESSARY_DEB_BUILD
SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct)"
export SOURCE_DATE_EPOCH
started=$SECONDS

source "$root/tools/checks.sh"
require_tools "reproducibility check" makensis=nsis wixl=wixl msibuild=msitools rpmbuild=rpm \
  dpkg-deb=dpkg x86_64-w64-mingw32-gcc-posix=gcc-mingw-w64-x86-64-posix

pack() {  # pack <source root> <output folder>
  local tree="$1" dest="$2"
  (
    export CCACHE_BASEDIR="$tree" CCACHE_NOHASHDIR=1 TESSARY_PACKAGE_DIR="$dest"
    TESSARY_WIN_PROGRAM_ONLY=1 bash "$tree/tools/build-windows.sh" &&
      cp "$tree/build-win32/tessary.exe" "$dest/tessary.exe" &&
      TESSARY_WIN_SKIP_BUILD=1 bash "$tree/tools/package-windows.sh" &&
      TESSARY_WIN_SKIP_BUILD=1 bash "$tree/tools/package-msi.sh" &&
      bash "$tree/tools/package-rpm.sh"
  ) > "$dest.log" 2>&1
}

check "the first build" pack "$root" "$out/first"
# The second tree: the sources as they are now (tracked and new files), in another folder.
tree="$out/tree"
mkdir -p "$tree/build-win32"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
  tar -xf - -C "$tree"
ln -s "$root/build-win32/deps" "$tree/build-win32/deps"
check "the second build, in $tree" pack "$tree" "$out/second"

version="$(sed -n 's/^project(tessary VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")"
for artifact in tessary.exe "Tessary_${version}_x64-setup.exe" "Tessary_${version}_x64_en-US.msi" \
    "tessary_${version}_amd64.deb" "tessary-$version-1.x86_64.rpm" SHA256SUMS; do
  check "$artifact: the same bytes" cmp "$out/first/$artifact" "$out/second/$artifact"
done
cat "$out/first/SHA256SUMS"
rm -rf "$tree"

echo "reproducibility check took $((SECONDS - started)) s"
checks_summary

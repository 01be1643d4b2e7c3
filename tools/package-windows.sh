#!/usr/bin/env bash
# Builds the Windows setup program with Debian's NSIS (makensis):
#   build-packages/Tessary_<version>_x64-setup.exe
# from build-win32/tessary.exe, which tools/build-windows.sh (re)builds first unless
# TESSARY_WIN_SKIP_BUILD=1. The NSIS script is packaging/windows/tessary.nsi.
# TESSARY_WEBVIEW2_BOOTSTRAPPER=<file> embeds the web view runtime's bootstrapper, which the
# setup program then offers to run when no runtime is installed.
# Signed when TESSARY_SIGN_PKCS12 is set (tools/sign.sh): the program before it is packed, then
# the setup program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
win="${TESSARY_WIN_BUILD:-$root/build-win32}"
out="${TESSARY_PACKAGE_DIR:-$root/build-packages}"
# shellcheck source=tools/release-common.sh
source "$root/tools/release-common.sh"

if [[ "${TESSARY_WIN_SKIP_BUILD:-0}" != 1 ]]; then
  bash "$root/tools/build-windows.sh"
fi
command -v makensis > /dev/null || { echo "package-windows: makensis missing (Debian package nsis)" >&2; exit 1; }

version="$(release_version)"
epoch="$(release_epoch)"
# The program's own missing-runtime dialog links this page; the setup program links the same.
runtime_url="$(grep -A1 'kRuntimeDownloadUrl =' "$root/host/win32/policy/missing_runtime.hpp" | sed -n 's/^ *"\(https:[^"]*\)";$/\1/p')"
[[ "$runtime_url" == https://* ]] || { echo "package-windows: no download address in host/win32/policy/missing_runtime.hpp" >&2; exit 1; }

mkdir -p "$out"
stage="$(mktemp -d "$out/.windows.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
cp "$win/tessary.exe" "$stage/tessary.exe"
# The program is built with the setup program's letters; setting them again checks that the
# marker is there exactly once.
python3 "$root/tools/bundle-marker.py" "$stage/tessary.exe" NSS
release_sign package-windows "$stage/tessary.exe"
# The setup program records the files' times.
touch -d "@$epoch" "$stage/tessary.exe"

setup="$out/Tessary_${version}_x64-setup.exe"
defines=(-DVERSION="$version" -DIDENTIFIER=io.tsy.app -DEXE="$stage/tessary.exe"
         -DICON="$root/icons/icon.ico" -DRUNTIME_URL="$runtime_url" -DOUTFILE="$setup")
if [[ -n "${TESSARY_WEBVIEW2_BOOTSTRAPPER:-}" ]]; then
  [[ -f "$TESSARY_WEBVIEW2_BOOTSTRAPPER" ]] || { echo "package-windows: no file $TESSARY_WEBVIEW2_BOOTSTRAPPER" >&2; exit 1; }
  cp "$TESSARY_WEBVIEW2_BOOTSTRAPPER" "$stage/bootstrapper.exe"
  touch -d "@$epoch" "$stage/bootstrapper.exe"
  defines+=(-DBOOTSTRAPPER="$stage/bootstrapper.exe")
fi
makensis -V2 -WX -NOCD "${defines[@]}" "$root/packaging/windows/tessary.nsi" >&2
release_sign package-windows "$setup"
release_checksums "$out"
echo "package-windows: built $setup ($(stat -c %s "$setup") bytes)" >&2

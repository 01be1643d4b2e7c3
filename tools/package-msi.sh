#!/usr/bin/env bash
# Builds the Windows Installer package with Debian's wixl (msitools):
#   build-packages/Tessary_<version>_x64_en-US.msi
# from build-win32/tessary.exe, which tools/build-windows.sh (re)builds first unless
# TESSARY_WIN_SKIP_BUILD=1. The package's source is packaging/windows/tessary.wxs.
# TESSARY_PACKAGE_VERSION=<a.b.c> packages the same program under another version (tests use it
# to build an upgrade). Signed when TESSARY_SIGN_PKCS12 is set (tools/sign.sh): the program before
# it is packed, then the package.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
win="${TESSARY_WIN_BUILD:-$root/build-win32}"
out="${TESSARY_PACKAGE_DIR:-$root/build-packages}"
fail() { echo "package-msi: $*" >&2; exit 1; }
# shellcheck source=tools/release-common.sh
source "$root/tools/release-common.sh"

if [[ "${TESSARY_WIN_SKIP_BUILD:-0}" != 1 ]]; then
  bash "$root/tools/build-windows.sh"
fi
for tool in wixl msibuild; do
  command -v "$tool" > /dev/null || fail "$tool missing (Debian packages wixl, msitools)"
done
/usr/bin/python3 -c 'import olefile' 2> /dev/null || fail "olefile missing (Debian package python3-olefile)"

version="$(release_version)"
# The program's taskbar identity: its application identifier (the setup program's IDENTIFIER),
# which host/win32/policy/taskbar_identity.* takes as it is.
app_user_model_id=io.tsy.app
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version $version is not a.b.c"
epoch="$(release_epoch)"
runtime_url="$(grep -A1 'kRuntimeDownloadUrl =' "$root/host/win32/policy/missing_runtime.hpp" | sed -n 's/^ *"\(https:[^"]*\)";$/\1/p')"
[[ "$runtime_url" == https://* ]] || fail "no download address in host/win32/policy/missing_runtime.hpp"

mkdir -p "$out"
stage="$(mktemp -d "$out/.msi.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
cp "$win/tessary.exe" "$stage/tessary.exe"
python3 "$root/tools/bundle-marker.py" "$stage/tessary.exe" MSI
release_sign package-msi "$stage/tessary.exe"
cp "$root/icons/icon.ico" "$stage/icon.ico"
cp "$root/packaging/windows/tessary.wxs" "$stage/tessary.wxs"
# The cabinet records the files' times.
touch -d "@$epoch" "$stage/tessary.exe" "$stage/icon.ico"

# Codes that identify what they name, not when it was built: the product code is one per version
# (a major upgrade changes it), the package code one per distinct package.
upgrade_code="$(sed -n 's/.*UpgradeCode="\([0-9A-F-]*\)".*/\1/p' "$stage/tessary.wxs")"
[[ -n "$upgrade_code" ]] || fail "no UpgradeCode in tessary.wxs"
contents="$(cat "$stage/tessary.wxs" "$stage/tessary.exe" "$stage/icon.ico" | sha256sum | cut -d' ' -f1)"
guid() { python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' "$upgrade_code" "$1"; }
product_code="$(guid "product $version")"
package_code="$(guid "package $version $contents $runtime_url")"

msi="Tessary_${version}_x64_en-US.msi"
(cd "$stage" && wixl -a x64 -D Version="$version" -D ProductCode="$product_code" \
  -D PackageCode="$package_code" -D Exe=tessary.exe -D Icon=icon.ico -o "$msi" tessary.wxs) >&2
# What wixl cannot say: the launch condition, the root of the shortcut's registry value as
# "the install's own" (-1: HKLM per machine, HKCU per user; wixl writes HKMU as 4), and the
# shortcut's taskbar identity: System.AppUserModel.ID ({9F4C2855-...} 5) set to the Application
# User Model ID the program sets for its process, the application identifier.
condition='Installed OR SKIP_WEBVIEW2_CHECK OR WEBVIEW2_RUNTIME'
message="Tessary needs the Microsoft Edge WebView2 Runtime, which was not found on this computer. \
Download and install it from $runtime_url, then run this setup again. (Administrators who install \
the runtime separately can set SKIP_WEBVIEW2_CHECK=1.)"
msibuild "$stage/$msi" \
  -q "INSERT INTO \`LaunchCondition\` (\`Condition\`, \`Description\`) VALUES ('$condition', '$message')" \
  -q "UPDATE \`Registry\` SET \`Root\` = -1 WHERE \`Component_\` = 'StartMenuShortcut'" \
  -q "CREATE TABLE \`MsiShortcutProperty\` (\`MsiShortcutProperty\` CHAR(72) NOT NULL, \`Shortcut_\` CHAR(72) NOT NULL, \`PropertyKey\` LONGCHAR NOT NULL, \`PropVariantValue\` LONGCHAR NOT NULL PRIMARY KEY \`MsiShortcutProperty\`)" \
  -q "INSERT INTO \`MsiShortcutProperty\` (\`MsiShortcutProperty\`, \`Shortcut_\`, \`PropertyKey\`, \`PropVariantValue\`) VALUES ('TessaryShortcutAppUserModelId', 'TessaryShortcut', '{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3} 5', '$app_user_model_id')"
/usr/bin/python3 "$root/tools/msi-summary.py" "$stage/$msi" "{$package_code}" "$epoch"
release_sign package-msi "$stage/$msi"
mv "$stage/$msi" "$out/$msi"
release_checksums "$out"
echo "package-msi: built $out/$msi ($(stat -c %s "$out/$msi") bytes)" >&2

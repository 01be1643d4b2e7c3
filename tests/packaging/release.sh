#!/usr/bin/env bash
# The release artifacts an organisation deploys:
#   the MSI under Wine + Xvfb in a fresh prefix (tests/packaging/msi-session.sh)
#   Authenticode signatures made with a throwaway certificate, checked with osslsigncode
#   the RPM (rpm -qp queries) and the AppStream metainfo (appstreamcli validate)
#   the mitigations the shipped programs were built with, read back from them: hardening-check
#   on the packaged Linux program, tools/pe-hardening.py on tessary.exe
# Builds the MSI and the RPM (and with it the .deb) first; TESSARY_WIN_SKIP_BUILD=1 skips
# rebuilding the Windows program. Prints "N passed, N failed, N skipped"; exits 1 on a failure,
# 77 when a tool it needs is missing here.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
win="${TESSARY_WIN_BUILD:-$root/build-win32}"
out="${TESSARY_PACKAGE_DIR:-$root/build-packages}"
artifacts="$out/release-artifacts"
rm -rf "$artifacts"
mkdir -p "$artifacts"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# The checks build unsigned unless they sign on purpose.
unset TESSARY_SIGN_PKCS12 TESSARY_SIGN_PASSWORD TESSARY_SIGN_TIMESTAMP_URL
started=$SECONDS

source "$root/tools/checks.sh"
# shellcheck source=tests/packaging/wine-sessions.sh
source "$root/tests/packaging/wine-sessions.sh"
require_tools "release checks" wine=wine xvfb-run=xvfb xdotool=xdotool makensis=nsis wixl=wixl \
  msibuild=msitools msiinfo=msitools msiextract=msitools osslsigncode=osslsigncode 7z=p7zip-full \
  appstreamcli=appstream rpmbuild=rpm rpm2archive=rpm openssl=openssl dpkg-deb=dpkg \
  hardening-check=devscripts x86_64-w64-mingw32-strip=binutils-mingw-w64-x86-64

version="$(sed -n 's/^project(tessary VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")"
msi="$out/Tessary_${version}_x64_en-US.msi"
rpm="$out/tessary-$version-1.x86_64.rpm"
deb="$out/tessary_${version}_amd64.deb"
rm -f "$msi" "$rpm"
check "build the MSI" bash -c "bash '$root/tools/package-msi.sh' 2> '$artifacts/package-msi.txt'"
cat "$artifacts/package-msi.txt"
check "an unsigned build says so in one line" test "$(grep -c unsigned "$artifacts/package-msi.txt")" = 1
upgrade_version="$(awk -F. '{print $1 "." $2 "." $3 + 1}' <<< "$version")"
check "build the same program as version $upgrade_version" bash -c \
  "TESSARY_WIN_SKIP_BUILD=1 TESSARY_PACKAGE_VERSION=$upgrade_version TESSARY_PACKAGE_DIR='$artifacts/upgrade' \
     bash '$root/tools/package-msi.sh' 2> /dev/null"
check "build the RPM (and the .deb)" bash "$root/tools/package-rpm.sh"
check "SHA256SUMS lists the artifacts and matches them" \
  bash -c "cd '$out' && grep -q ' Tessary_${version}_x64_en-US.msi$' SHA256SUMS && grep -q ' tessary-$version-1.x86_64.rpm$' SHA256SUMS && sha256sum --quiet -c SHA256SUMS"

# --- The MSI's contents ---------------------------------------------------------------------------
msix="$artifacts/msi-files"
mkdir -p "$msix"
(cd "$msix" && msiextract "$msi" > /dev/null 2>&1)
packed="$(find "$msix" -name tessary.exe | head -n1)"
check "the MSI carries tessary.exe with the letters MSI, once" \
  test "$(grep -a -o -c __SHELL_BUNDLE_TYPE_VAR_MSI "$packed" 2> /dev/null):$(grep -a -o -c '__SHELL_BUNDLE_TYPE_VAR_[A-Z]\{3\}' "$packed" 2> /dev/null)" = 1:1
check "and is the build's program but for the letters" bash -c \
  "cp '$win/tessary.exe' '$artifacts/built-msi.exe' && python3 '$root/tools/bundle-marker.py' '$artifacts/built-msi.exe' MSI && cmp -s '$artifacts/built-msi.exe' '$packed'"
msiinfo export "$msi" Property 2> /dev/null | tr -d '\r' > "$artifacts/msi-property.txt"
check "product code per version, the fixed upgrade code, per machine by default" bash -c "
  grep -qx 'UpgradeCode	{6F4C1E52-3A7B-4D0E-9B8A-2C5D7E1F0A93}' '$artifacts/msi-property.txt' &&
  grep -qx 'ALLUSERS	1' '$artifacts/msi-property.txt' &&
  test \"\$(msiinfo export '$msi' Property | grep ^ProductCode)\" != \"\$(msiinfo export '$artifacts/upgrade/Tessary_${upgrade_version}_x64_en-US.msi' Property | grep ^ProductCode)\""

check "the launch condition reads the runtime searches and the skip property, and its message links the download page" \
  bash -c "msiinfo export '$msi' LaunchCondition | grep -q '^Installed OR SKIP_WEBVIEW2_CHECK OR WEBVIEW2_RUNTIME	.*https://developer.microsoft.com/en-us/microsoft-edge/webview2/.*SKIP_WEBVIEW2_CHECK=1'"
check "ten searches (five channels, machine and user) in the 32-bit view fill WEBVIEW2_RUNTIME" \
  test "$(msiinfo export "$msi" AppSearch | grep -c '^WEBVIEW2_RUNTIME	')":"$(msiinfo export "$msi" RegLocator | tr -d '\r' | grep -c 'EdgeUpdate\\ClientState\\{.*}	EBWebView	0$')" = 10:10

check "the shortcut reader (tools/lnk-app-id.py) finds the identity in links laid out by hand" \
  python3 "$root/tests/packaging/lnk_app_id_test.py"
# The Start menu shortcut's taskbar identity: the program's Application User Model ID as its
# System.AppUserModel.ID property. (Wine's installer does not apply this table, and its shell
# links store no properties, so the installed shortcut cannot show it here.)
check "the shortcut carries System.AppUserModel.ID io.tsy.app (MsiShortcutProperty)" bash -c "
  msiinfo export '$msi' MsiShortcutProperty 2> /dev/null | tr -d '\r' |
    grep -qx 'TessaryShortcutAppUserModelId	TessaryShortcut	{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3} 5	io.tsy.app' &&
  msiinfo export '$msi' Shortcut | tr -d '\r' | grep -q '^TessaryShortcut	'"

# --- Signing ------------------------------------------------------------------------------------
# A throwaway self-signed code-signing certificate, in a folder only this user can read.
keys="$(mktemp -d)"
trap 'rm -rf "$keys"' EXIT
password="pw-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/cert.pem" -days 2 \
  -subj "/CN=Tessary test signing" -addext "extendedKeyUsage=codeSigning" \
  -addext "keyUsage=critical,digitalSignature" > /dev/null 2>&1
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/signing.p12" \
  -passout fd:3 3<<< "$password" > /dev/null 2>&1
signed="$artifacts/signed"
sign_log="$artifacts/signed-build.txt"
TESSARY_SIGN_PKCS12="$keys/signing.p12" TESSARY_SIGN_PASSWORD="$password" TESSARY_WIN_SKIP_BUILD=1 \
  TESSARY_PACKAGE_DIR="$signed" bash -c "bash '$root/tools/package-windows.sh' && bash '$root/tools/package-msi.sh'" \
  > "$sign_log" 2>&1
check "a signed setup program and MSI are built" \
  test -f "$signed/Tessary_${version}_x64-setup.exe" -a -f "$signed/Tessary_${version}_x64_en-US.msi"
check "the password appears nowhere in the build's output" bash -c "! grep -qF '$password' '$sign_log'"
TESSARY_SIGN_PKCS12="$keys/signing.p12" TESSARY_SIGN_PASSWORD="$password" TESSARY_WIN_SKIP_BUILD=1 \
  TESSARY_PACKAGE_DIR="$artifacts/signed-again" bash "$root/tools/package-msi.sh" > /dev/null 2>&1
check "signed again with the same key, without a timestamp server: the same bytes" \
  cmp -s "$signed/Tessary_${version}_x64_en-US.msi" "$artifacts/signed-again/Tessary_${version}_x64_en-US.msi"
mkdir -p "$signed/nsis-files" "$signed/msi-files"
(cd "$signed/nsis-files" && 7z x -y "../Tessary_${version}_x64-setup.exe" tessary.exe > /dev/null 2>&1)
(cd "$signed/msi-files" && msiextract "../Tessary_${version}_x64_en-US.msi" > /dev/null 2>&1)
inside_msi="$(find "$signed/msi-files" -name tessary.exe | head -n1)"
for file in "$signed/Tessary_${version}_x64-setup.exe" "$signed/Tessary_${version}_x64_en-US.msi" \
    "$signed/nsis-files/tessary.exe" "$inside_msi"; do
  name="${file#"$signed/"}"
  check "$name: a SHA-256 signature that verifies against the certificate" \
    bash -c "verify() { osslsigncode verify -CAfile '$keys/cert.pem' -in \"\$1\"; }; verify '$file' > '$artifacts/verify.txt' 2>&1 && grep -qi 'sha256' '$artifacts/verify.txt'"
  # One byte changed in the middle of the file.
  cp "$file" "$artifacts/tampered"
  size=$(stat -c %s "$artifacts/tampered")
  byte=$(od -An -tu1 -j $((size / 2)) -N1 "$artifacts/tampered" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$artifacts/tampered" bs=1 seek=$((size / 2)) conv=notrunc status=none
  check "$name: one byte changed fails verification" \
    bash -c "! osslsigncode verify -CAfile '$keys/cert.pem' -in '$artifacts/tampered' > /dev/null 2>&1"
done
check "the setup program's tessary.exe carries NSS, the MSI's MSI" test \
  "$(python3 "$root/tools/bundle-marker.py" "$signed/nsis-files/tessary.exe"):$(python3 "$root/tools/bundle-marker.py" "$inside_msi")" = NSS:MSI
rm -rf "$keys"
sign_status=0
sign_error="$(bash "$root/tools/sign.sh" "$artifacts/tampered" 2>&1 > /dev/null)" || sign_status=$?
check "tools/sign.sh refuses to run without a certificate: status 1 and its own message" \
  test "$sign_status:$sign_error" = "1:sign: TESSARY_SIGN_PKCS12 is not set: nothing to sign with"

# --- AppStream and the RPM ------------------------------------------------------------------------
debx="$artifacts/deb-root"
dpkg-deb -x "$deb" "$debx"
metainfo="$debx/usr/share/metainfo/io.tsy.app.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" > "$artifacts/appstream.txt" 2>&1
appstream_status=$?
cat "$artifacts/appstream.txt"
check "the .deb's metainfo validates with no remarks at all" test "$appstream_status" = 0
check "the metainfo launches the desktop entry and names this version" \
  bash -c "grep -q '<launchable type=\"desktop-id\">tessary.desktop</launchable>' '$metainfo' && grep -q '<release version=\"$version\" date=\"[0-9-]*\"' '$metainfo'"

rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "$rpm" \
  > "$artifacts/rpm-files.txt" 2> /dev/null
expected_files="-rwxr-xr-x root/root /usr/bin/tessary
-rw-r--r-- root/root /usr/share/applications/tessary.desktop
-rw-r--r-- root/root /usr/share/icons/hicolor/128x128/apps/tessary.png
-rw-r--r-- root/root /usr/share/icons/hicolor/256x256/apps/tessary.png
-rw-r--r-- root/root /usr/share/icons/hicolor/32x32/apps/tessary.png
-rw-r--r-- root/root /usr/share/icons/hicolor/scalable/apps/tessary.svg
-rw-r--r-- root/root /usr/share/licenses/tessary/copyright
-rw-r--r-- root/root /usr/share/man/man1/tessary.1.gz
-rw-r--r-- root/root /usr/share/metainfo/io.tsy.app.metainfo.xml"
expected_files="$(sort <<< "$expected_files")"
check "the RPM's files, modes and owners" test "$(sort "$artifacts/rpm-files.txt")" = "$expected_files"
[[ "$(sort "$artifacts/rpm-files.txt")" == "$expected_files" ]] || diff <(echo "$expected_files") <(sort "$artifacts/rpm-files.txt")
check "name, version, release, architecture" \
  test "$(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{ARCH}' "$rpm" 2> /dev/null)" = "tessary $version 1 x86_64"
check "no install or removal scripts" test -z "$(rpm -qp --scripts "$rpm" 2> /dev/null)"
rpm -qp --requires "$rpm" > "$artifacts/rpm-requires.txt" 2> /dev/null
cat "$artifacts/rpm-requires.txt"
check "requires GTK 3, WebKitGTK 4.1, the C library by soname, and the icon theme" bash -c "
  r='$artifacts/rpm-requires.txt'
  grep -qx 'libgtk-3.so.0()(64bit)' \$r && grep -qx 'libwebkit2gtk-4.1.so.0()(64bit)' \$r &&
  grep -qx 'libc.so.6()(64bit)' \$r && grep -qx hicolor-icon-theme \$r"
rpmx="$artifacts/rpm-root"
mkdir -p "$rpmx"
rpm2archive - < "$rpm" | tar -xzf - -C "$rpmx"
check "the RPM's program is the .deb's but for the letters RPM" bash -c "
  cp '$debx/usr/bin/tessary' '$artifacts/deb-tessary' && python3 '$root/tools/bundle-marker.py' '$artifacts/deb-tessary' RPM &&
  cmp -s '$artifacts/deb-tessary' '$rpmx/usr/bin/tessary'"
same_files=1
for f in share/applications/tessary.desktop share/metainfo/io.tsy.app.metainfo.xml share/man/man1/tessary.1.gz \
    share/icons/hicolor/256x256/apps/tessary.png share/icons/hicolor/scalable/apps/tessary.svg; do
  cmp -s "$debx/usr/$f" "$rpmx/usr/$f" || { echo "  differs: /usr/$f"; same_files=0; }
done
check "its desktop entry, metainfo, manual page and icons are the .deb's" test $same_files = 1

# --- Hardening ------------------------------------------------------------------------------------
# Every mitigation Debian's own packages carry: PIE, stack protector, fortified libc calls, RELRO
# with immediate binding, control-flow protection notes. The linker keeps those notes only when
# every object it links has them; where the C library's start files have none (Debian 12's), no
# program linked here can carry them, though its own code is built for them.
cf_option=()
cf_name=", control-flow protection notes"
if ! readelf -n "$(gcc -print-file-name=Scrt1.o)" 2> /dev/null | grep -q 'x86 feature:.*IBT'; then
  cf_option=(--nocfprotection)
  cf_name=""
  echo "note: control-flow protection notes not required: this C library's start files carry none"
fi
hardening-check "${cf_option[@]}" "$debx/usr/bin/tessary" "$rpmx/usr/bin/tessary" > "$artifacts/hardening-check.txt" 2>&1
hardening_status=$?
cat "$artifacts/hardening-check.txt"
check "hardening-check on the .deb's and the RPM's program: PIE, stack protector, fortified calls, RELRO, immediate binding$cf_name" \
  test "$hardening_status" = 0
# Stack clash protection, which hardening-check reports as "unknown": read from the options GCC
# recorded in each compile unit of the build the package was stripped from, and from the shipped
# code's stack probes (tools/elf-stack-clash.py).
python3 "$root/tools/elf-stack-clash.py" "$debx/usr/bin/tessary" --build "${TESSARY_DEB_BUILD:-$root/build}/src/tessary" \
  > "$artifacts/stack-clash.txt" 2>&1
clash_status=$?
cat "$artifacts/stack-clash.txt"
check "the .deb's program has stack clash protection: every compile unit built with it, its large frames probed" \
  test "$clash_status" = 0
# The shipped tessary.exe has no symbols left, so the stack protector and fortified calls are read
# from the link it was stripped from, once that is shown to be the same program.
python3 "$root/tools/pe-hardening.py" "$packed" --code "$win/product/src/tessary.exe" --sources "$root" \
  > "$artifacts/pe-hardening.txt" 2>&1
pe_status=$?
cat "$artifacts/pe-hardening.txt"
check "the MSI's tessary.exe: ASLR, high-entropy addresses, NX, Terminal Server aware, stack protector, fortified calls" \
  test "$pe_status" = 0
check "and those calls were read from the link it was stripped from" bash -c "
  x86_64-w64-mingw32-strip -o '$artifacts/restripped.exe' '$win/product/src/tessary.exe' &&
  python3 '$root/tools/pe-timestamp.py' '$artifacts/restripped.exe' && cmp -s '$artifacts/restripped.exe' '$win/tessary.exe'"

# --- The MSI under Wine -------------------------------------------------------------------------
fresh_prefix_session "$win" "$out/wineprefix-msi" "$artifacts/msi-session.txt" "$root/tests/packaging/msi-session.sh" \
  msi="$msi" msi_upgrade="$artifacts/upgrade/Tessary_${upgrade_version}_x64_en-US.msi" program="$packed" \
  artifacts="$artifacts"

# The sizes of what this run built and checked, so a figure in the README is refreshed from the
# same run as the change that moves it ("size <what>: <bytes> bytes").
for built in "$win/tessary.exe" "$debx/usr/bin/tessary" "$out/Tessary_${version}_x64-setup.exe" "$msi" "$deb" \
  "$rpm"; do
  if [[ -f "$built" ]]; then
    echo "size ${built#"$root/"}: $(stat -c %s "$built") bytes"
  fi
done
echo "release checks took $((SECONDS - started)) s"
checks_summary

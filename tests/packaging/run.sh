#!/usr/bin/env bash
# The packages, built, installed, run and removed:
#   the Windows setup program under Wine + Xvfb in a fresh prefix (tests/packaging/windows-session.sh)
#   the Debian package: lintian, contents, the extracted program, apt's dependency resolution
# Builds both first (tools/package-windows.sh, tools/package-deb.sh); TESSARY_WIN_SKIP_BUILD=1
# skips rebuilding the Windows program. Prints "N passed, N failed, N skipped"; exits 1 on a
# failure, 77 when a check could not run here.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
win="${TESSARY_WIN_BUILD:-$root/build-win32}"
build="${TESSARY_DEB_BUILD:-$root/build}"
out="${TESSARY_PACKAGE_DIR:-$root/build-packages}"
artifacts="$out/test-artifacts"
rm -rf "$artifacts"
mkdir -p "$artifacts"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
started=$SECONDS

source "$root/tools/checks.sh"
# shellcheck source=tests/packaging/wine-sessions.sh
source "$root/tests/packaging/wine-sessions.sh"
require_tools "packaging tests" wine=wine xvfb-run=xvfb makensis=nsis lintian=lintian \
  dpkg-deb=dpkg xdotool=xdotool import=imagemagick x86_64-w64-mingw32-gcc-posix=gcc-mingw-w64-x86-64-posix

version="$(sed -n 's/^project(tessary VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")"
setup="$out/Tessary_${version}_x64-setup.exe"
deb="$out/tessary_${version}_amd64.deb"
rm -f "$setup" "$deb"
check "build the Windows setup program" bash "$root/tools/package-windows.sh"
check "build the Debian package" bash "$root/tools/package-deb.sh"
check "build the installer-kind probe" ninja -C "$build" -j"${TESSARY_JOBS:-2}" tessary-bundle-probe
# A second setup program with a stand-in bootstrapper embedded, as a build given one makes it.
boot_setup="$artifacts/with-bootstrapper/Tessary_${version}_x64-setup.exe"
check "build a setup program with a bootstrapper embedded" bash -c "
  x86_64-w64-mingw32-gcc-posix -O2 -o '$artifacts/fake-bootstrapper.exe' '$root/tests/packaging/fake_bootstrapper.c' &&
  TESSARY_WIN_SKIP_BUILD=1 TESSARY_PACKAGE_DIR='$artifacts/with-bootstrapper' \
    TESSARY_WEBVIEW2_BOOTSTRAPPER='$artifacts/fake-bootstrapper.exe' bash '$root/tools/package-windows.sh'"
[[ -f "$setup" ]] && echo "setup program: $(stat -c %s "$setup") bytes"
[[ -f "$deb" ]] && echo "Debian package: $(stat -c %s "$deb") bytes"

# --- The installer-kind letters, as the program reads them -----------------------------------------
# The shipped programs cannot be asked (only local pages may call, and they show the hosted
# application), so a probe that answers plugin:app|bundle_type through the same code is patched
# the way the packages are.
probe="$artifacts/bundle-probe"
cp "$build/tests/packaging/tessary-bundle-probe" "$probe" 2>/dev/null
check "as built, the program answers bundle_type \"nsis\"" test "$("$probe")" = '"nsis"'
python3 "$root/tools/bundle-marker.py" "$probe" DEB
check "patched to DEB, it answers \"deb\"" test "$("$probe")" = '"deb"'
check "the marker tool refuses a file without exactly one marker" \
  bash -c "! python3 '$root/tools/bundle-marker.py' '$root/README.md' DEB 2>/dev/null"

# --- The Debian package ------------------------------------------------------------------------------
lintian --tag-display-limit 0 --info "$deb" > "$artifacts/lintian.txt" 2>&1
lintian_status=$?
cat "$artifacts/lintian.txt"
check "lintian reports no errors" test "$lintian_status:$(grep -c '^E:' "$artifacts/lintian.txt")" = 0:0

# Every file, its mode and owner; folders only as the paths they lead to.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort > "$artifacts/deb-contents.txt"
expected_contents="$(sort <<'LIST'
-rw-r--r-- root/root ./usr/share/applications/tessary.desktop
-rw-r--r-- root/root ./usr/share/doc/tessary/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/tessary/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/tessary.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/tessary.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/tessary.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/tessary.svg
-rw-r--r-- root/root ./usr/share/man/man1/tessary.1.gz
-rw-r--r-- root/root ./usr/share/metainfo/io.tsy.app.metainfo.xml
-rwxr-xr-x root/root ./usr/bin/tessary
LIST
)"
check "package contents" test "$(cat "$artifacts/deb-contents.txt")" = "$expected_contents"
[[ "$(cat "$artifacts/deb-contents.txt")" == "$expected_contents" ]] ||
  diff <(echo "$expected_contents") "$artifacts/deb-contents.txt"
dpkg-deb -f "$deb" > "$artifacts/deb-control.txt"
check "control: name, version, architecture" \
  test "$(dpkg-deb -f "$deb" Package Version Architecture | tr '\n' ' ')" = "Package: tessary Version: $version Architecture: amd64 "
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
check "dependencies computed from the binary (libc6, GTK 3, WebKitGTK 4.1)" \
  bash -c "grep -q 'libc6 (>=' <<<'$depends' && grep -q 'libgtk-3-0 (>=' <<<'$depends' && grep -q 'libwebkit2gtk-4.1-0 (>=' <<<'$depends'"

x="$artifacts/deb-root"
dpkg-deb -x "$deb" "$x"
bin="$x/usr/bin/tessary"
check "the packaged program carries the letters DEB, once" \
  test "$(grep -a -o -c __SHELL_BUNDLE_TYPE_VAR_DEB "$bin"):$(grep -a -o -c __SHELL_BUNDLE_TYPE_VAR_NSS "$bin")" = 1:0
check "the packaged program is stripped" bash -c "file '$bin' | grep -q ', stripped'"
check "the packaged program is the build's, but for the letters" \
  bash -c "strip --remove-section=.comment --remove-section=.note --strip-unneeded -o '$artifacts/built-stripped' '$build/src/tessary' && python3 '$root/tools/bundle-marker.py' '$artifacts/built-stripped' DEB && cmp -s '$artifacts/built-stripped' '$bin'"
desktop="$x/usr/share/applications/tessary.desktop"
check "desktop entry starts tessary with the package's icon" \
  bash -c "grep -qx 'Exec=tessary' '$desktop' && grep -qx 'Icon=tessary' '$desktop' && grep -qx 'Name=Tessary' '$desktop'"
icons_ok=1
for size in 32 128 256; do
  [[ "$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' \
        "$x/usr/share/icons/hicolor/${size}x${size}/apps/tessary.png")" == "$size $size" ]] || icons_ok=0
done
check "hicolor icons have the sizes of their folders" test $icons_ok = 1

# The extracted program starts to its window; closed the way a window manager's button closes it.
cat > "$artifacts/deb-session.py" <<'PY'
import subprocess, sys, tempfile
sys.path.insert(0, sys.argv[2])
from gui_checks import find_window, isolated_env
from xclose import request_close
env = isolated_env(tempfile.mkdtemp(prefix="tessary-deb-home-"))
proc = subprocess.Popen([sys.argv[1]], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
window = find_window("^Tessary$", proc, timeout=60)
print("window", window or "none")
if window:
    request_close(int(window))
try:
    status = proc.wait(timeout=30)
except subprocess.TimeoutExpired:
    proc.kill()
    status = "hung"
print("status", status)
PY
timeout 180 xvfb-run -a -s '-screen 0 1920x1080x24 -nolisten tcp' \
  python3 "$artifacts/deb-session.py" "$bin" "$root/tests/gui" > "$artifacts/deb-session.txt" 2>&1
cat "$artifacts/deb-session.txt"
check "the packaged program opens a window titled Tessary" grep -q '^window [0-9]' "$artifacts/deb-session.txt"
check "closing it ends the program with status 0" grep -qx 'status 0' "$artifacts/deb-session.txt"

apt-get install --simulate "$deb" > "$artifacts/apt-simulate.txt" 2>&1
apt_status=$?
tail -n 3 "$artifacts/apt-simulate.txt"
check "apt resolves the package's dependencies on this machine" \
  bash -c "test $apt_status = 0 && grep -q '^Inst tessary ' '$artifacts/apt-simulate.txt'"

# --- The Windows setup program ----------------------------------------------------------------------
fresh_prefix_session "$win" "$out/wineprefix-test" "$artifacts/windows-session.txt" "$root/tests/packaging/windows-session.sh" \
  setup="$setup" boot_setup="$boot_setup" program="$win/tessary.exe" \
  fake_runtime="$win/tests/EmbeddedBrowserWebView.dll" artifacts="$artifacts"

echo "screenshot: $artifacts/runtime-missing-page.png"
echo "packaging tests took $((SECONDS - started)) s"
checks_summary

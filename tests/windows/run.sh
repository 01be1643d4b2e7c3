#!/usr/bin/env bash
# The Windows tests, under Wine and Xvfb: the resources of the built executable, the Windows-side
# unit tests, and a start without a web view runtime (dialog shown, dismissed, status 101, one
# line on standard error). Builds first unless TESSARY_WIN_SKIP_BUILD=1. Prints "N passed, N
# failed, N skipped" at the end; exits 1 when a check failed, 77 when one could not run here (with
# CI=true a check that cannot run fails).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${TESSARY_WIN_BUILD:-$root/build-win32}"
artifacts="$out/test-artifacts"
mkdir -p "$artifacts"
export WINEPREFIX="${WINEPREFIX:-$out/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono/Gecko install prompts in a fresh prefix

source "$root/tools/checks.sh"
# shellcheck source=tests/windows/wine-common.sh
source "$root/tests/windows/wine-common.sh"
require_tools "Windows tests" wine=wine xvfb-run=xvfb wrestool=icoutils xdotool=xdotool \
  import=imagemagick x86_64-w64-mingw32-objdump=binutils-mingw-w64-x86-64

if [[ "${TESSARY_WIN_SKIP_BUILD:-0}" != 1 ]]; then
  bash "$root/tools/build-windows.sh" || { echo "0 passed, 1 failed, 0 skipped"; exit 1; }
fi

# wine_session <name> <screen> <program> [args...]: one run of a Windows program in its own
# virtual display (WIDTHxHEIGHTxDEPTH), under the exported WINEPREFIX. Standard output and error go
# to $artifacts/<name>.out and .err, the exit status to <name>.status (missing when the session was
# stopped at its time limit). With $during set, that function runs in the session beside the
# program (its pid is $program_pid) before the program is waited for.
wine_session() {
  local name="$1" screen="$2"
  shift 2
  rm -f "$artifacts/$name.status" "$artifacts/$name.out" "$artifacts/$name.err"
  artifacts="$artifacts" name="$name" during="${during:-}" \
    timeout 240 xvfb-run -a -s "-screen 0 $screen" bash -c "$(declare -f press dismiss_error_dialog dismiss_dialog close_after_page)"'
      wine "$@" > "$artifacts/$name.out" 2> "$artifacts/$name.err" &
      program_pid=$!
      [[ -n "$during" ]] && "$during"
      wait $program_pid
      echo $? > "$artifacts/$name.status"
      wineserver -w' session "$@"
}
# What the sessions do beside their program. xvfb-run is a POSIX shell script, which drops exported
# functions, so wine_session hands their text to the session's shell.
# Waits for the dialog titled Error, photographs it and presses $dismiss_key in it.
dismiss_dialog() {
  dismiss_error_dialog 90 "$artifacts/dialog.windows" "$dismiss_key" "$artifacts/missing-runtime-dialog.png"
}
# Once the page has played (the runtime double logs its last step), closes the window the way a
# user would: taskkill without /f posts WM_CLOSE to the program's windows.
close_after_page() {
  local deadline=$((SECONDS + 90))
  until grep -q "page asks to close" "$artifacts/product.out" 2> /dev/null; do
    ((SECONDS < deadline)) && kill -0 "$program_pid" 2> /dev/null || break
    sleep 0.2
  done
  wine taskkill /im tessary.exe > "$artifacts/taskkill.out" 2>&1
}

# --- Resources ------------------------------------------------------------------------------------
exe="$out/tessary.exe"
echo "resources of $(basename "$exe")"
listing="$(wrestool -l "$exe")"
echo "$listing" > "$artifacts/resources.txt"
check "icon group 32512, language 1033" \
  grep -q -- '--type=14 --name=32512 --language=1033' <<<"$listing"
check "six icon images, language 1033" \
  test "$(grep -c -- '--type=3 --name=[1-6] --language=1033' <<<"$listing")" = 6
check "version resource 1, language 1033" grep -q -- '--type=16 --name=1 --language=1033' <<<"$listing"
check "manifest resource 1, language 1033" grep -q -- '--type=24 --name=1 --language=1033' <<<"$listing"

wrestool -x --raw --type=14 --name=32512 "$exe" > "$artifacts/group.ico" 2>/dev/null
# The group directory: six entries in the icon file's order, 256 recorded as 0.
group_sizes="$(python3 - "$artifacts/group.ico" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
_, kind, count = struct.unpack_from("<HHH", data, 0)
out = []
for i in range(count):
    w, h, colors, _, planes, bits, size, ident = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
    out.append(f"{w}x{h}:{planes}:{bits}:{ident}")
print(" ".join(out))
PY
)"
check "group directory order and format" \
  test "$group_sizes" = "32x32:1:32:1 16x16:1:32:2 24x24:1:32:3 48x48:1:32:4 64x64:1:32:5 0x0:1:32:6"
png_ok=1
for n in 1 2 3 4 5 6; do
  wrestool -x --raw --type=3 --name=$n "$exe" > "$artifacts/icon$n.bin" 2>/dev/null
  [[ "$(head -c 8 "$artifacts/icon$n.bin" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] || png_ok=0
done
check "icon images are PNG" test $png_ok = 1

wrestool -x --raw --type=16 --name=1 "$exe" > "$artifacts/version.bin" 2>/dev/null
version_text="$(python3 - "$artifacts/version.bin" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
fixed = d.find(struct.pack("<I", 0xFEEF04BD))
sig, sv, fvms, fvls, pvms, pvls, mask, flags, os_, ftype, sub, dms, dls = struct.unpack_from("<13I", d, fixed)
print(f"file={fvms>>16}.{fvms&0xffff}.{fvls>>16}.{fvls&0xffff}")
print(f"product={pvms>>16}.{pvms&0xffff}.{pvls>>16}.{pvls&0xffff}")
print(f"mask={mask:#x} flags={flags} os={os_:#x} type={ftype} subtype={sub} date={dms}.{dls}")
text = d.decode("utf-16-le", "replace")
for key in ["CompanyName", "FileDescription", "FileVersion", "LegalCopyright", "ProductName", "ProductVersion"]:
    i = text.find(key + "\0")
    j = i + len(key) + 1
    while text[j] == "\0": j += 1
    print(f"{key}={text[j:text.index(chr(0), j)]}")
print("table=" + ("000004b0" if "000004b0" in text.lower() else "?"))
t = d.find("Translation\0".encode("utf-16-le"))
start = (t + 24 + 3) & ~3
tr = d[start: start + 4] if t >= 0 else b""
print("translation=" + tr.hex())
PY
)"
echo "$version_text" > "$artifacts/version.txt"
expected_version="file=0.1.0.0
product=0.1.0.0
mask=0x3f flags=0 os=0x40004 type=1 subtype=0 date=0.0
CompanyName=tessary
FileDescription=Tessary
FileVersion=0.1.0
LegalCopyright=Tessary Labs
ProductName=Tessary
ProductVersion=0.1.0
table=000004b0
translation=0000b004"
check "version information" test "$version_text" = "$expected_version"
[[ "$version_text" == "$expected_version" ]] || diff <(echo "$expected_version") <(echo "$version_text")

manifest="$(wrestool -x --raw --type=24 --name=1 "$exe" 2>/dev/null)"
echo "$manifest" > "$artifacts/manifest.xml"
check "manifest: Common Controls 6 dependency only" python3 - "$artifacts/manifest.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
ns = {"a": "urn:schemas-microsoft-com:asm.v1"}
root = ET.parse(sys.argv[1]).getroot()
assert [c.tag.split("}")[1] for c in root] == ["dependency"], list(root)
ids = root.findall("./a:dependency/a:dependentAssembly/a:assemblyIdentity", ns)
assert len(ids) == 1
assert ids[0].attrib == {"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                         "version": "6.0.0.0", "processorArchitecture": "*",
                         "publicKeyToken": "6595b64144ccf1df", "language": "*"}, ids[0].attrib
PY

subsystem="$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/^Subsystem/ {print $2}')"
check "GUI subsystem" test "$subsystem" = 00000002
dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}' | sort -u | tr '\n' ' ')"
echo "imports: $dlls"
system_only=1
for dll in $dlls; do
  case "$dll" in
    advapi32.dll|comctl32.dll|dwmapi.dll|gdi32.dll|kernel32.dll|msvcrt.dll|ole32.dll|oleaut32.dll|\
    shell32.dll|shlwapi.dll|user32.dll|version.dll|ws2_32.dll|bcrypt.dll|bcryptprimitives.dll|\
    uxtheme.dll|shcore.dll|api-ms-win-*) ;;
    *) system_only=0; echo "  not a system library: $dll" ;;
  esac
done
check "imports only system libraries" test $system_only = 1
# Packaging patches the three letters in place, so the marker must be there exactly once.
check "installer-kind marker once in the program's data" \
  test "$(grep -a -o -c __SHELL_BUNDLE_TYPE_VAR_NSS "$exe")" = 1

# --- Windows-side unit tests --------------------------------------------------------------------
wineboot -i >/dev/null 2>&1
for t in "$out"/tests/*.exe; do
  log="$artifacts/$(basename "$t" .exe).log"
  check "unit tests $(basename "$t")" bash -c "wine '$t' > '$log' 2>&1"
  # A test that skipped itself passed nothing: it is counted as skipped, with its reason.
  while read -r test_name; do
    skip "unit test $test_name" \
      "$(tr -d '\r' < "$log" | grep -B1 -m1 "^\[  SKIPPED \] $test_name" | head -n1)"
  done < <(tr -d '\r' < "$log" | sed -n 's/^\[  SKIPPED \] \([A-Za-z_0-9]*\.[A-Za-z_0-9]*\).*/\1/p' | sort -u)
done

# --- Start without a runtime ------------------------------------------------------------------
# A wineserver left from the runs above has no display; the start needs a fresh one in Xvfb.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
# Escape is left out: Wine 8's task dialog does not cancel on it (the program sets
# TDF_ALLOW_DIALOG_CANCELLATION, which is what a real system needs).
for dismiss_key in Return; do
  rm -f "$artifacts/dialog.windows"
  dismiss_key="$dismiss_key" during=dismiss_dialog wine_session start 1280x800x24 "$exe"
  check "[$dismiss_key] the dialog titled Error is shown once" \
    test "$(wc -l < "$artifacts/dialog.windows")" = 1
  check "[$dismiss_key] exit status 101 after the dialog" \
    test "$(cat "$artifacts/start.status" 2>/dev/null)" = 101
  check "[$dismiss_key] one standard-error line" test "$(tr -d '\r' < "$artifacts/start.err")" = \
    "Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed"
done
echo "screenshot: $artifacts/missing-runtime-dialog.png"

# --- Start with a test double of the runtime -------------------------------------------------
# The double (fake_runtime/fake_runtime.cpp) is registered like an installed runtime for this
# user; the backend check drives the whole web view creation against it.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
fake_prefix="$out/wineprefix-fake-runtime"
rm -rf "$fake_prefix"
cp -a "$WINEPREFIX" "$fake_prefix"
runtime="$fake_prefix/drive_c/fakert/143.0.3650.58/EBWebView/x64"
mkdir -p "$runtime"
cp "$out/tests/EmbeddedBrowserWebView.dll" "$runtime/"
WINEPREFIX="$fake_prefix" register_runtime_folder 'C:\fakert\143.0.3650.58'
WINEPREFIX="$fake_prefix" wineserver -w
# Wine's notes on shcore tell the taskbar identity the process set (checked below).
WINEPREFIX="$fake_prefix" WINEDEBUG=fixme+shcore wine_session fake 1920x1080x24 "$out/tessary-win32-check.exe"
tr -d '\r' < "$artifacts/fake.out" > "$artifacts/fake.log"
# In order: what the backend gave the runtime, then what the page's traffic got back.
expected_sequence=(
  "fake: create environment kind 0 folder C:.users.*.AppData.Local.io.tsy.app$"
  "fake: options arguments --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required$"
  "fake: options target 143.0.3650.58$"
  "fake: options extensions false$"
  "fake: options scroll bars 0$"
  "fake: options exclusive-folder interface refused$"
  "fake: controller options private false$"
  "fake: create controller in TessaryWebviewHost$"
  "fake: profile PreferredColorScheme [12]$"
  "fake: setting IsStatusBarEnabled false$"
  "fake: setting AreDefaultContextMenusEnabled true$"
  "fake: setting IsZoomControlEnabled false$"
  "fake: setting AreDevToolsEnabled true$"
  "fake: setting IsScriptEnabled true$"
  "fake: setting IsGeneralAutofillEnabled true$"
  "fake: setting IsPinchZoomEnabled false$"
  "fake: setting IsSwipeNavigationEnabled false$"
  "fake: setting IsNonClientRegionSupportEnabled true$"
  "fake: handler WindowCloseRequested$"
  "fake: handler NewWindowRequested$"
  "fake: handler NavigationStarting$"
  "fake: handler SourceChanged$"
  "fake: handler ContentLoading$"
  "fake: handler WebMessageReceived$"
  "fake: handler DownloadStarting$"
  "fake: filter http://shell.localhost\\* 0 kinds 4294967295$"
  "fake: filter https://shell.localhost\\* 0 kinds 4294967295$"
  "fake: filter http://ipc.localhost/\\* 0 kinds 4294967295$"
  "fake: handler WebResourceRequested$"
  # The host's web message script (window.ipc) before the list, and the list's scripts as given.
  "fake: script // window.ipc over the web view's message channel"
  "fake: script window.__check = 1;$"
  "fake: navigate https://app.tsy.io/$"
  "fake: controller visible true$"
  "fake: handler ContainsFullScreenElementChanged$"
  "fake: handler GotFocus$"
  "fake: handler LostFocus$"
  # The focus handlers are there before the focus moves.
  "fake: controller focus 0 (GotFocus handlers 1)$"
  "fake: controller AllowExternalDrop false$"
  # The window's client area: the definition's 1440 x 900 at 96 dpi (Xvfb), all of it the view.
  "fake: controller bounds 1440x900$"
  "webview created$"
  # Zoom: the runtime gets only factors above 0, and its failure is the command's.
  "fake: controller zoom 1.5$"
  "zoom 1.5 set$"
  "zoom 0 refused: a zoom factor is a finite number greater than 0$"
  "zoom -2 refused: a zoom factor is a finite number greater than 0$"
  "fake: controller zoom 13$"
  "zoom 13 refused: the web view did not take the zoom factor: "
  "fake: execute document.title$"
  "navigation starting https://app.tsy.io/ allowed$"
  "fake: navigation https://app.tsy.io/ goes ahead$"
  "ipc POST http://ipc.localhost/plugin%3Aapp%7Cversion 7$"
  "local http://shell.localhost/index.html?x=1$"
  "fake: resource response 200 OK \\[Content-Type: text/html| \\] <!DOCTYPE html><p>check</p>$"
  # The local origin's host on any port and under both schemes is the shell's; look-alikes and
  # other hosts go to the network.
  "local http://shell.localhost:3000/index.html$"
  "fake: resource response 200 OK"
  "local https://shell.localhost/$"
  "fake: resource response 200 OK"
  "local http://user@shell.localhost:3000/index.html$"
  "fake: resource response 200 OK"
  "fake: network http://shell.localhost.evil.com/ (not answered)$"
  "fake: network http://example.com/ (no filter)$"
  # A service worker: served the local origin, refused the ipc address.
  "local http://shell.localhost/worker.js$"
  "fake: resource response 200 OK"
  "fake: resource response 403 Forbidden"
  "navigation starting https://app.tsy.io/refused refused$"
  "fake: navigation https://app.tsy.io/refused cancelled$"
  "message https://app.tsy.io/ {\"cmd\":\"hello\"}$"
  "fake: new window handled true$"
  "fake: download handled true$"
  "fake: resource response (deferred) 200 OK \\[Content-Type: application/json| \\] {\"a\":1}$"
  # A body the engine could not hand over whole is answered with an error, not dispatched; the
  # answers go through the held-request path, so they complete after the page has played.
  "fake: resource response (deferred) 400 Bad Request .* the request body could not be read whole$"
  "fake: resource response (deferred) 413 Payload Too Large .* larger than 268435456 bytes$"
  "fake: resource response (deferred) 413 Payload Too Large .* larger than 268435456 bytes$"
  # File drops: every window the runtime puts in the web view's window carries the drop target.
  "fake: drop target on the controller's window: registered$"
  "fake: drop target on the window added later: registered$"
  "fake: drop target on the window inside the runtime's own: registered$"
  "fake: page asks to close$"
  "fake: controller close$"
  "page closed$"
)
# Editing commands: each key event is sent once the one before it has completed (the double's
# completions come later, after the page's traffic; the window may close before the rest).
editing_sequence=(
  "fake: devtools Input.dispatchKeyEvent {\"type\":\"rawKeyDown\",\"commands\":\[\"copy\"\]}$"
  "fake: devtools completed Input.dispatchKeyEvent {\"type\":\"rawKeyDown\",\"commands\":\[\"copy\"\]}$"
  "fake: devtools Input.dispatchKeyEvent {\"type\":\"keyUp\"}$"
)
in_order() {  # in_order <log> <pattern>...: each pattern matches a later line than the one before
  local log="$1" line=0 pattern found
  shift
  for pattern in "$@"; do
    found="$(tail -n +$((line + 1)) "$log" | grep -n -m1 -- "^$pattern" | cut -d: -f1)"
    if [[ -z "$found" ]]; then
      echo "  missing after line $line: $pattern"
      return 1
    fi
    line=$((line + found))
  done
}
check "web view creation against the runtime double, in order" \
  in_order "$artifacts/fake.log" "${expected_sequence[@]}"
check "the scripts run as given, in every document (no top-frame wrapper)" \
  test "$(grep -c 'window === window.top' "$artifacts/fake.log")" = 0
check "a cut request body never reaches the shell" \
  test "$(grep -c '^ipc POST' "$artifacts/fake.log")" = 1
check "the runtime's objects are referenced on their own thread only (a reply from another thread)" \
  test "$(grep -c 'cross-thread reference' "$artifacts/fake.log")" = 0
check "editing commands: the key-up is sent after the completion of the key-down" \
  in_order "$artifacts/fake.log" "${editing_sequence[@]}"
check "the runtime double gets no zoom factor of 0 or less" \
  test "$(grep -c '^fake: controller zoom -\|^fake: controller zoom 0$' "$artifacts/fake.log")" = 0
check "no setting the runtime double did not expect" \
  test "$(grep -c '^fake: setting' "$artifacts/fake.log")" = 9
check "closing the window after the page closed ends with status 0" \
  test "$(cat "$artifacts/fake.status" 2>/dev/null)" = 0
# The process's taskbar identity, handed over as the program does (before the first window), read
# back with GetCurrentProcessExplicitAppUserModelID. Wine 8 keeps none: its shcore's Set and Get
# are stubs, and the Set stub prints the ID it was given, which is then read instead.
identity="$(sed -n 's/^app user model id: //p' "$artifacts/fake.log")"
if [[ "$identity" == none ]]; then
  identity="$(tr -d '\r' < "$artifacts/fake.err" |
    sed -n 's/.*fixme:shcore:SetCurrentProcessExplicitAppUserModelID L"\(.*\)": stub$/\1/p' | head -n1)"
  echo "note: Wine keeps no Application User Model ID (shcore stubs); read from its note of the Set call"
fi
check "the process's taskbar identity (Application User Model ID) is the identifier io.tsy.app" \
  test "$identity" = io.tsy.app

# --- The program against the runtime double -----------------------------------------------------
# tessary.exe itself: the real shell answers the double's page traffic. Once the page has played,
# the window is closed the way a user would (taskkill without /f posts WM_CLOSE to its windows).
WINEPREFIX="$fake_prefix" during=close_after_page wine_session product 1920x1080x24 "$out/tessary.exe"
tr -d '\r' < "$artifacts/product.out" > "$artifacts/product.log"
product_sequence=(
  "fake: create environment kind 0 folder C:.users.*.AppData.Local.io.tsy.app$"
  "fake: create controller in TessaryWebviewHost$"
  "fake: filter http://ipc.localhost/\\* 0 kinds 4294967295$"
  "fake: script // window.ipc over the web view's message channel"
  "fake: script // Runs first in every document"
  " *const invokeKey = JSON.parse"
  "fake: navigate https://app.tsy.io/$"
  "fake: navigation https://app.tsy.io/ goes ahead$"
  "fake: resource response 200 OK \\[Access-Control-Allow-Origin: https://app.tsy.io| Content-Type: text/html| \\] <!doctype html>"
  "fake: resource response 200 OK \\[Access-Control-Allow-Origin: https://app.tsy.io| Content-Type: text/html| \\] <!doctype html>"
  "fake: resource response 200 OK \\[Access-Control-Allow-Origin: https://app.tsy.io| Content-Type: text/html| \\] <!doctype html>"
  "fake: resource response 200 OK \\[Access-Control-Allow-Origin: https://app.tsy.io| Content-Type: text/html| \\] <!doctype html>"
  "fake: network http://shell.localhost.evil.com/ (not answered)$"
  "fake: navigation https://app.tsy.io/refused goes ahead$"
  "fake: new window handled true$"
  "fake: download handled true$"
  "fake: resource response (deferred) 500 Internal Server Error .* missing Shell-Invoke-Key header$"
  "fake: resource response (deferred) 200 OK \\[Content-Type: application/json| Shell-Response: error| .*\\] \"Command plugin:app|version not allowed by ACL\"$"
  # Bodies are read after the headers and the key pass, and only up to their type's limit.
  "fake: resource response (deferred) 400 Bad Request .* the request body could not be read whole$"
  "fake: resource response (deferred) 413 Payload Too Large .* larger than 268435456 bytes$"
  "fake: resource response (deferred) 413 Payload Too Large .* larger than 4194304 bytes$"
  "fake: execute console.error(\"missing field .__SHELL_INVOKE_KEY__.\")$"
  # File drops: every window the runtime puts in the web view's window carries the drop target.
  "fake: drop target on the controller's window: registered$"
  "fake: drop target on the window added later: registered$"
  "fake: drop target on the window inside the runtime's own: registered$"
  "fake: page asks to close$"
  "fake: controller close$"
)
check "tessary.exe: the shell answers the runtime double's page, in order" \
  in_order "$artifacts/product.log" "${product_sequence[@]}"
check "tessary.exe: a body the runtime keeps back (Content-Length 7, no stream) is answered 400, like a failing one" \
  test "$(grep -c '^fake: resource response (deferred) 400 Bad Request .* the request body could not be read whole$' "$artifacts/product.log")" = 2
check "tessary.exe: a call with a wrong invoke key is dropped with its body unread" \
  test "$(grep -c 'a body that must stay unread was read' "$artifacts/product.log"):$(tr -d '\r' < "$artifacts/product.err" | grep -c '^tessary: dropped a command call that carried a wrong invoke key$')" = 0:1
check "tessary.exe: closing its window ends with status 0 and nothing else on standard error" \
  test "$(cat "$artifacts/product.status" 2>/dev/null):$(tr -d '\r' < "$artifacts/product.err" | grep -vc '^tessary: dropped a command call that carried a wrong invoke key$')" = 0:0

# --- The program against the forwarding runtime, its page in Chromium ---------------------------
# tessary.exe as built, found through the real discovery path, with the standalone driver opening
# its page in Chromium. Once the page has loaded, the window is closed the way a user would.
fwd_prefix="$out/wineprefix-forwarding-run"
if ! command -v node > /dev/null || [[ ! -d "$root/tests/browser/node_modules/playwright-core" ]] ||
  [[ ! -x /usr/bin/chromium ]]; then
  skip "tessary.exe in Chromium" "node, /usr/bin/chromium or tests/browser/node_modules missing (tools/deps.sh installs them)"
elif [[ ! -f "$out/forwarding/EmbeddedBrowserWebView.dll" ]]; then
  failed=$((failed + 1))
  echo "FAIL tessary.exe in Chromium: no forwarding runtime in $out/forwarding"
else
  rm -f "$artifacts"/chromium-*
  node "$root/tests/browser/forwarding.mjs" --verbose > "$artifacts/chromium-driver.out" \
    2> "$artifacts/chromium-driver.log" &
  driver_pid=$!
  port="$(driver_port "$artifacts/chromium-driver.out" $driver_pid 30)"
  TESSARY_FORWARD_PORT="$port" TESSARY_RUN_PREFIX="$fwd_prefix" TESSARY_RUN_TIMEOUT=240 \
    TESSARY_FORWARDING_RUNTIME="$out/forwarding/EmbeddedBrowserWebView.dll" \
    bash "$root/tests/windows/run-in-chromium.sh" "$exe" \
    > "$artifacts/chromium-run.out" 2> "$artifacts/chromium-run.err" &
  run_pid=$!
  started=$SECONDS
  until grep -q '"type":"navigation-completed"' "$artifacts/chromium-driver.log" 2> /dev/null; do
    kill -0 $run_pid 2> /dev/null || break
    ((SECONDS - started < 180)) || break
    sleep 0.5
  done
  grep -q '"type":"navigation-completed"' "$artifacts/chromium-driver.log" 2> /dev/null
  shown=$?
  DISPLAY="$(cat "$fwd_prefix/display" 2> /dev/null)" WINEPREFIX="$fwd_prefix" \
    wine taskkill /im tessary.exe > "$artifacts/chromium-taskkill.out" 2>&1
  wait $run_pid
  run_status=$?
  for _ in $(seq 1 100); do kill -0 $driver_pid 2> /dev/null || break; sleep 0.1; done
  if kill -0 $driver_pid 2> /dev/null; then
    kill $driver_pid
    driver_status=killed
  else
    wait $driver_pid
    driver_status=$?
  fi
  check "tessary.exe in Chromium: the runtime connected and the page loaded" test $shown = 0
  check "tessary.exe in Chromium: closing its window ends with status 0 and nothing on standard error" \
    test "$run_status:$(wc -c < "$artifacts/chromium-run.err")" = 0:0
  check "tessary.exe in Chromium: the driver ends with the program's connection" \
    test "$driver_status" = 0
fi

# --- The forwarding runtime's own promises ------------------------------------------------------
# Threading (completions and events on the creating thread, never inside a call), held requests
# (answered now, after a deferral, left to the network), scripts, messages, ExecuteScript, process
# failures (a renderer crash, an unresponsive page, the browser process crashing).
if ! command -v node > /dev/null || [[ ! -d "$root/tests/browser/node_modules/playwright-core" ]] ||
  [[ ! -x /usr/bin/chromium ]]; then
  skip "forwarding runtime check" "node, /usr/bin/chromium or tests/browser/node_modules missing (tools/deps.sh installs them)"
else
  TESSARY_RUN_TIMEOUT=240 TESSARY_FORWARD_LOG="$artifacts/forwarding-check-driver.log" \
    TESSARY_FORWARDING_RUNTIME="$out/forwarding/EmbeddedBrowserWebView.dll" \
    bash "$root/tests/windows/run-in-chromium.sh" "$out/forwarding/tessary-forwarding-check.exe" \
    > "$artifacts/forwarding-check.out" 2> "$artifacts/forwarding-check.err"
  forwarding_status=$?
  tr -d '\r' < "$artifacts/forwarding-check.out" | sed 's/^/  /'
  check "forwarding runtime: its own checks pass" test $forwarding_status = 0
fi

# --- Window settings, quit messages, main stack -------------------------------------------------
check "main thread stack reserve 1 MiB" \
  test "$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/^SizeOfStackReserve/ {print $2}')" = \
  0000000000100000
# Windows made from definitions and changed by window commands, read back with Win32 calls.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
wine_session window 1920x1080x24 "$out/tessary-win32-window-check.exe"
tr -d '\r' < "$artifacts/window.out" | grep '^FAIL' | sed 's/^/  /'
check "window settings and commands read back with Win32 calls" \
  test "$(cat "$artifacts/window.status" 2>/dev/null)" = 0
# The same window commands on a screen at 150 %: physical values are not scaled again.
bash "$root/tests/windows/scaled-window.sh" "$out/tessary-win32-window-check.exe" "$artifacts"
scaled_status=$?
if [[ $scaled_status == 77 ]]; then
  skip "window commands at 150 %" "Wine did not scale the window (LogPixels 144 not taken)"
else
  check "window commands at 150 % take physical pixels as they are" test $scaled_status = 0
fi
# A quit message ends the loop with 0 whatever its parameter, also while the web view is made.
wineserver -k 2>/dev/null
for mode in quit-before-webview quit-after-webview; do
  WINEPREFIX="$fake_prefix" wine_session quit 1920x1080x24 "$out/tessary-win32-check.exe" "$mode"
  check "[$mode] a quit message with parameter 7 ends with status 0, nothing on standard error" \
    test "$(cat "$artifacts/quit.status" 2>/dev/null):$(tr -d '\r' < "$artifacts/quit.err")" = 0:
done

# A controller creation that fails is tried once more from a new environment; a second failure
# ends the creation with the runtime's error.
for failures in 1 2; do
  WINEPREFIX="$fake_prefix" TESSARY_FAKE_CONTROLLER_FAILURES=$failures \
    wine_session retry 1920x1080x24 "$out/tessary-win32-check.exe" quit-after-webview
  tr -d '\r' < "$artifacts/retry.out" > "$artifacts/retry-$failures.log"
  tr -d '\r' < "$artifacts/retry.err" > "$artifacts/retry-$failures.err"
done
check "a failed controller creation is tried once from a new environment, and only once" \
  test "$(grep -c '^fake: create environment' "$artifacts/retry-1.log"):$(grep -c '^webview created$' "$artifacts/retry-1.log"):$(grep -c 'trying once more from a new environment$' "$artifacts/retry-1.err"):$(grep -c '^fake: create environment' "$artifacts/retry-2.log"):$(grep -c '^webview created$' "$artifacts/retry-2.log"):$(cat "$artifacts/retry.status" 2>/dev/null)" = 2:1:1:2:0:101

# Two windows on one profile, autofill off in the first only: the profile keeps it off while both
# are open, as the last value written holds for every web view of the profile. (The second
# window asks for the dark theme, but windows under Wine are always light: the colour scheme's
# agreement is held by the SharedProfile unit tests.)
WINEPREFIX="$fake_prefix" TESSARY_FAKE_PAGE_STAYS=1 \
  wine_session profile 1920x1080x24 "$out/tessary-win32-check.exe" two-windows
tr -d '\r' < "$artifacts/profile.out" > "$artifacts/profile.log"
autofill="$(grep '^fake: setting IsGeneralAutofillEnabled' "$artifacts/profile.log" | awk '{print $NF}' | tr '\n' ' ')"
check "two windows whose autofill differs: the profile keeps it off while both are open" \
  test "$(grep -c '^second webview created$' "$artifacts/profile.log"):$autofill" = "1:false false "

# --- Menus ----------------------------------------------------------------------------------------
# The Windows backend's menu bar and popup menus, without a web view.
wine_session menu 1920x1080x24 "$out/tessary-win32-menu-check.exe"
tr -d '\r' < "$artifacts/menu.out" > "$artifacts/menu.log"
grep FAIL "$artifacts/menu.log"
check "menus: menu bar lines, a chosen line's rid, an accelerator typed to the window, a popup chosen from the keyboard" \
  test "$(cat "$artifacts/menu.status" 2>/dev/null)" = 0

checks_summary

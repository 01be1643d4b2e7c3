#!/usr/bin/env bash
# The Windows setup program in one fresh Wine prefix inside a virtual display (run by
# tests/packaging/run.sh, which passes setup, boot_setup, program, fake_runtime, artifacts and WINEPREFIX).
# Prints "ok"/"FAIL" lines and "session complete" at its end. Waits poll for windows and files.
set -uo pipefail
# shellcheck source=tests/packaging/session-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/session-common.sh"

key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\io.tsy.app'
# name=value lines of the Uninstall entry (nothing when the key is missing)
entry() {
  wine reg query "$key" 2> /dev/null | tr -d '\r' |
    awk '$2 ~ /^REG_/ {n = $1; t = $2; $1 = ""; $2 = ""; sub(/^ +/, ""); print n "=" t ":" $0}'
}
entries_named_tessary() {
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2> /dev/null |
    tr -d '\r' | grep -c 'DisplayName *REG_SZ *Tessary$'
}
# True when the shortcut names the program at this Windows path.
shortcut_to() {
  [[ -f "$1" ]] && python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
target = sys.argv[2].encode()
sys.exit(0 if target.lower() in data.lower() or sys.argv[2].encode("utf-16-le").lower() in data.lower() else 1)
PY
}
silent_install() {  # silent_install [/D=folder]; its status in $install_status
  # Wine's notes on what it does not implement, for the shortcut's taskbar identity below.
  WINEDEBUG=fixme+shell wine "$setup" /S "$@" > /dev/null 2> "$artifacts/silent-install.err"
  install_status=$?
  wineserver -w
}
shot() { settled_shot 10 "$artifacts/$1"; }

local_appdata="$(win_echo %LOCALAPPDATA%)"
appdata="$(win_echo %APPDATA%)"
default_dir="$local_appdata\\Programs\\Tessary"
start_menu="$(unix_path "$appdata\\Microsoft\\Windows\\Start Menu\\Programs")/Tessary.lnk"
desktop_link="$(unix_path "$(win_echo %USERPROFILE%)\\Desktop")/Tessary.lnk"
profile="$(unix_path "$local_appdata\\io.tsy.app")"
echo "installing for $local_appdata"

# --- A first silent install ----------------------------------------------------------------------
silent_install
check "silent install ends with status 0" test "$install_status" = 0
dir="$(unix_path "$default_dir")"
check "the program is installed under the user's local programs folder, unchanged" \
  cmp -s "$program" "$dir/tessary.exe"
check "the uninstaller is installed beside it" test -f "$dir/uninstall.exe"
check "a Start menu shortcut to the program" shortcut_to "$start_menu" "$default_dir\\tessary.exe"
check "no desktop shortcut unless chosen" test ! -e "$desktop_link"
# The shortcut's taskbar identity (System.AppUserModel.ID), read from the .lnk's property store
# block. This Wine's shell link keeps no properties: its IPropertyStore::SetValue and Commit are
# stubs that answer S_OK, store nothing and say so on Wine's "fixme" channel. Where the .lnk has
# no identity, the check reads from those notes that the setup program set one through the shell
# link's property store and committed it; the value itself can then not be read back.
app_id="$(python3 "$(dirname "${BASH_SOURCE[0]}")/../../tools/lnk-app-id.py" "$start_menu" 2> /dev/null)"
set_through_stubs() {
  grep -q 'propertystore_SetValue.*stub' "$artifacts/silent-install.err" &&
    grep -q 'propertystore_Commit.*stub' "$artifacts/silent-install.err"
}
shortcut_identity() { [[ "$app_id" == io.tsy.app ]] || { [[ -z "$app_id" ]] && set_through_stubs; }; }
if [[ -z "$app_id" ]] && set_through_stubs; then
  echo "note: Wine's shell link stores no properties (IPropertyStore::SetValue and Commit are stubs); the shortcut's identity is read from the setup program's calls, not from the .lnk"
fi
check "the Start menu shortcut gets the program's taskbar identity (io.tsy.app in the .lnk, or, on a Wine that stores none, the property store's SetValue and Commit called)" \
  shortcut_identity
entry > "$artifacts/uninstall-entry.txt"
size_kb=$(( ($(stat -c %s "$dir/tessary.exe") + $(stat -c %s "$dir/uninstall.exe")) / 1024 ))
estimated=$(( $(sed -n 's/^EstimatedSize=REG_DWORD://p' "$artifacts/uninstall-entry.txt") ))
check "the estimated size is the installed files' size in KiB" \
  test $((estimated - size_kb)) -ge -1 -a $((estimated - size_kb)) -le 1
expected_entry="DisplayIcon=REG_SZ:\"$default_dir\\tessary.exe\",0
DisplayName=REG_SZ:Tessary
DisplayVersion=REG_SZ:0.1.0
InstallLocation=REG_SZ:$default_dir
NoModify=REG_DWORD:0x1
NoRepair=REG_DWORD:0x1
Publisher=REG_SZ:tessary
QuietUninstallString=REG_SZ:\"$default_dir\\uninstall.exe\" /S
UninstallString=REG_SZ:\"$default_dir\\uninstall.exe\""
values="$(grep -v '^EstimatedSize=' "$artifacts/uninstall-entry.txt" | sort)"
check "every other value of the Uninstall entry" test "$values" = "$expected_entry"
[[ "$values" == "$expected_entry" ]] || diff <(echo "$expected_entry") <(echo "$values")

# --- The installed program, with no web view runtime ---------------------------------------------
wine "$default_dir\\tessary.exe" > "$artifacts/installed-start.out" 2> "$artifacts/installed-start.err" &
pid=$!
dismiss_error_dialog 90 "$artifacts/installed-dialog.windows" Return
finish 60 $pid
start_status=$finished_status
check "the installed program shows the dialog titled Error once" \
  test "$(wc -l < "$artifacts/installed-dialog.windows")" = 1
check "and ends with status 101 and its one line on standard error" \
  test "$start_status:$(tr -d '\r' < "$artifacts/installed-start.err")" = \
  "101:Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed"

# --- An interactive install without a runtime: the runtime page --------------------------------
# Return presses Next; each page names itself in the window title, which it sets as it is made,
# so keys sent once the title shows reach that page.
wine "$setup" > /dev/null 2>&1 &
pid=$!
press 90 '^Tessary Setup$' Return
check "without a runtime, the page after the welcome is the runtime page" \
  wait_for 30 window_named 'Tessary Setup: WebView2 Runtime'
shot runtime-missing-page.png
press 10 'Tessary Setup: WebView2 Runtime' Return
check "Next leads on to the installation folder" wait_for 30 window_named 'Tessary Setup: Installation Folder'
press 10 'Tessary Setup: Installation Folder' Escape
press 10 '^Tessary Setup$' Return  # "really quit?" Yes
finish 60 $pid

# --- Installing again --------------------------------------------------------------------------
silent_install
check "the same version again: status 0, one Uninstall entry" test "$install_status:$(entries_named_tessary)" = 0:1
other='C:\Tessary'
silent_install "/D=$other"
check "into another folder: status 0, one Uninstall entry, there" \
  test "$install_status:$(entries_named_tessary):$(entry | grep '^InstallLocation=')" = "0:1:InstallLocation=REG_SZ:$other"
check "the earlier folder is gone" test ! -e "$dir"
dir="$(unix_path "$other")"
check "the program is in the new folder" cmp -s "$program" "$dir/tessary.exe"
check "the Start menu shortcut names the new folder" shortcut_to "$start_menu" "$other\\tessary.exe"

# --- With a web view runtime: a running copy is asked to close -----------------------------------
# The runtime test double of tests/windows, registered for this user like an installed runtime.
runtime_dir="$WINEPREFIX/drive_c/fakert/143.0.3650.58/EBWebView/x64"
mkdir -p "$runtime_dir"
cp "$fake_runtime" "$runtime_dir/"
register_runtime_folder 'C:\fakert\143.0.3650.58'

wine "$setup" > /dev/null 2>&1 &
pid=$!
press 90 '^Tessary Setup$' Return
check "with a runtime, the welcome leads straight to the installation folder" \
  wait_for 30 window_named 'Tessary Setup: Installation Folder'
press 10 'Tessary Setup: Installation Folder' Escape
press 10 '^Tessary Setup$' Return
finish 60 $pid

wine "$other\\tessary.exe" > "$artifacts/running.out" 2> "$artifacts/running.err" &
pid=$!
check "the installed program runs with the runtime double" wait_for 90 window_named '^Tessary$'
# Started all the way: the runtime double has played its page, the program waits for the user.
check "and shows its page" wait_for 60 grep -q 'page asks to close' "$artifacts/running.out"
wine "$setup" /S > /dev/null 2>&1
install_status=$?
finish 30 $pid
running_status=$finished_status
check "installing over a running copy: status 0, the copy closed with status 0" \
  test "$install_status:$running_status" = 0:0
check "the program is in place after it" cmp -s "$program" "$dir/tessary.exe"

# --- Silent uninstall --------------------------------------------------------------------------
mkdir -p "$profile/EBWebView/Default"
echo "signed in" > "$profile/EBWebView/Default/Cookies"
quiet="$(entry | sed -n 's/^QuietUninstallString=REG_SZ://p')"
uninstaller="$(sed -n 's/^"\([^"]*\)" \/S$/\1/p' <<<"$quiet")"
wine "$uninstaller" /S > /dev/null 2>&1
wineserver -w  # the uninstaller runs on from a copy in the temporary folder
check "silent uninstall removes the program folder" test ! -e "$dir"
check "and the Start menu shortcut" test ! -e "$start_menu"
check "and the Uninstall entry" test "$(entries_named_tessary)" = 0
check "and keeps the profile folder" test -f "$profile/EBWebView/Default/Cookies"

# --- Interactive uninstall with the data box ticked ----------------------------------------------
silent_install
dir="$(unix_path "$default_dir")"
wine "$dir/uninstall.exe" > /dev/null 2>&1 &
pid=$!
press 90 '^Tessary Uninstall' Return  # confirmation -> options
check "the uninstaller offers its options" wait_for 30 window_named 'Tessary Uninstall: Options'
# The tree of parts has the focus: down to the data entry, space ticks it.
press 10 'Tessary Uninstall: Options' Down space
shot uninstall-options.png
press 10 'Tessary Uninstall: Options' Return
wait_for 60 test ! -e "$dir/tessary.exe"
# Done: the title drops the page's name, and Return presses Close.
press 30 '^Tessary Uninstall *$' Return
finish 60 $pid
check "uninstall with the box ticked removes the profile folder" test ! -e "$profile"
check "and the program" test ! -e "$dir/tessary.exe"

# --- A build with the runtime's bootstrapper embedded ----------------------------------------------
ran="$WINEPREFIX/drive_c/bootstrapper-ran.txt"
wine "$boot_setup" /S > /dev/null 2>&1
boot_status=$?
wineserver -w
check "with a runtime installed, the silent install ends with 0 and does not run the embedded bootstrapper" \
  test "$boot_status:$(test -e "$ran" && echo ran)" = "0:"
wine reg delete 'HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' /f > /dev/null 2>&1
wine "$boot_setup" /S > /dev/null 2>&1
boot_status=$?
wineserver -w
check "without one, a silent install runs it: /silent /install" \
  test "$boot_status:$(tr -d '\r' < "$ran" 2> /dev/null)" = "0:/silent /install"
echo "session complete"

#!/usr/bin/env bash
# The Windows Installer package in one fresh Wine prefix inside a virtual display (run by
# tests/packaging/release.sh, which passes msi, msi_upgrade (the same program as a newer
# version), program (the tessary.exe the package should install), artifacts and WINEPREFIX).
# Prints "ok"/"FAIL" lines and "session complete" at its end. Waits poll with deadlines.
set -uo pipefail
# shellcheck source=tests/packaging/session-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/session-common.sh"
msiexec() {  # msiexec <arguments...>; its status in $msi_status
  wine msiexec "$@" > /dev/null 2>&1
  msi_status=$?
  wineserver -w
}

uninstall_root='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# name=value lines of the machine's Uninstall entries named Tessary, one block per entry.
entries() {
  wine reg query "$uninstall_root" /s 2> /dev/null | tr -d '\r' | awk '
    /^HKEY_/ { key = $0; next }
    $2 ~ /^REG_/ { n = $1; t = $2; $1 = ""; $2 = ""; sub(/^ +/, ""); values[key, n] = $0; keys[key] = 1 }
    END { for (k in keys) if (values[k, "DisplayName"] == "Tessary")
            printf "%s|%s|%s|%s|%s\n", values[k, "DisplayVersion"], values[k, "Publisher"],
                   values[k, "InstallLocation"], values[k, "UninstallString"], values[k, "NoModify"] }'
}
entry_count() { entries | grep -c .; }
# The product code in the (single) entry's uninstall command.
product_code() { entries | sed -n 's/.*MsiExec.exe \/X\({[0-9A-F-]*}\).*/\1/p' | head -n1; }
product_icon_in_place() {
  local icon
  icon="$(wine reg query 'HKCR\Installer\Products' /s 2> /dev/null | tr -d '\r' |
    sed -n 's/^ *ProductIcon *REG_SZ *\(.*tessary\.ico\)$/\1/p' | head -n1)"
  [[ -n "$icon" && -f "$(unix_path "$icon")" ]]
}
register_runtime() {  # register_runtime <HKLM|HKCU> <channel GUID>: a registration in the 32-bit view
  register_runtime_folder 'C:\fakert\143.0.3650.58' "$1" "$2" /reg:32
}
unregister_runtime() { unregister_runtime_folder "$1" "$2" /reg:32; }
stable="$stable_channel"
canary='{65C35B14-6C1D-4122-AC46-7148CC9D6497}'

installed="$(unix_path 'C:\Program Files\Tessary')"
# Windows puts a per-machine shortcut in the common Start menu; Wine's installer uses the user's.
start_menus=("$(unix_path "$(win_echo %ProgramData%)\\Microsoft\\Windows\\Start Menu\\Programs")"
             "$(unix_path "$(win_echo %APPDATA%)\\Microsoft\\Windows\\Start Menu\\Programs")")
shortcut_present() { [[ -f "${start_menus[0]}/Tessary.lnk" || -f "${start_menus[1]}/Tessary.lnk" ]]; }
profile="$(unix_path "$(win_echo %LOCALAPPDATA%)\\io.tsy.app")"
mkdir -p "$WINEPREFIX/drive_c/fakert/143.0.3650.58"

# --- No web view runtime: the launch condition refuses ------------------------------------------
msiexec /i "$msi" /qn /l*v 'C:\refused.log'
check "with no runtime registered, a silent install fails (status $msi_status)" test "$msi_status" != 0
check "and installs nothing" test "$(entry_count):$(test -e "$installed" && echo files)" = 0:
cp "$WINEPREFIX/drive_c/refused.log" "$artifacts/msi-refused.log"
# The message itself is checked in the package (tests/packaging/release.sh): a silent install
# shows nothing, and Wine's log does not repeat it.
check "the launch conditions are what stopped it" \
  bash -c "grep -aq 'Action start .*LaunchConditions' '$artifacts/msi-refused.log' && ! grep -aq 'Action start .*InstallFiles' '$artifacts/msi-refused.log'"

# --- An administrator who deploys the runtime separately skips the check -------------------------
msiexec /i "$msi" /qn SKIP_WEBVIEW2_CHECK=1
check "with SKIP_WEBVIEW2_CHECK=1, a silent per-machine install ends with status 0" test "$msi_status" = 0
check "the program is installed under Program Files, the package's copy" cmp -s "$program" "$installed/tessary.exe"
check "a Start menu shortcut" shortcut_present
check "one Uninstall entry: version, publisher, folder, no Modify" \
  test "$(entries | cut -d'|' -f1-3,5)" = '0.1.0|tessary|C:\Program Files\Tessary\|0x1'
check "the entry's icon is in place" product_icon_in_place

# The installed program, with no runtime: its dialog and its status.
wine 'C:\Program Files\Tessary\tessary.exe' > "$artifacts/msi-start.out" 2> "$artifacts/msi-start.err" &
pid=$!
check "the installed program starts to its missing-runtime dialog" wait_for 90 window_named '^Error$'
press 10 '^Error$' Return
finish 60 $pid
check "and ends with status 101" test "$finished_status" = 101

# --- A newer version upgrades in place -----------------------------------------------------------
register_runtime HKLM "$stable"
old_code="$(product_code)"
msiexec /i "$msi_upgrade" /qn
check "with a runtime registered for the machine, the newer version installs (status 0)" test "$msi_status" = 0
check "one Uninstall entry is left, the newer version's" \
  test "$(entry_count):$(entries | cut -d'|' -f1)" = 1:0.1.1
check "under a new product code" test "$(product_code)" != "$old_code"
check "the program is in place" cmp -s "$program" "$installed/tessary.exe"

# --- Silent uninstall from the entry keeps the user's profile --------------------------------------
mkdir -p "$profile/EBWebView/Default"
echo "signed in" > "$profile/EBWebView/Default/Cookies"
msiexec /x "$(product_code)" /qn
check "silent uninstall by the entry's product code ends with status 0" test "$msi_status" = 0
check "and removes the program, its folder, the shortcut and the entry" \
  test "$(test -e "$installed" && echo files):$(shortcut_present && echo shortcut):$(entry_count)" = ::0
check "and keeps the profile" test -f "$profile/EBWebView/Default/Cookies"

# --- A runtime registered only for the user, on another channel ----------------------------------
unregister_runtime HKLM "$stable"
register_runtime HKCU "$canary"
msiexec /i "$msi" /qn
check "a runtime registered for the user on the canary channel satisfies the check" \
  test "$msi_status:$(entry_count)" = 0:1
msiexec /x "$msi" /qn
check "and the package uninstalls from its file" test "$msi_status:$(entry_count)" = 0:0
# A registration whose folder is gone does not count.
rm -rf "$WINEPREFIX/drive_c/fakert"
msiexec /i "$msi" /qn
check "a registration whose folder is gone does not satisfy it" test "$msi_status" != 0
echo "session complete"

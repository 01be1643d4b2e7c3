#!/usr/bin/env bash
# The window check's "scaled" part under Wine at 150 % (LogPixels 144): sizes and positions of
# window commands land in physical pixels as given. The prefix's DPI is put back afterwards.
#   scaled-window.sh <tessary-win32-window-check.exe> <artifacts-dir>
# Exits with the check's status: 0 passed, 77 the screen could not be scaled (skipped), other
# values are the number of failed checks.
set -uo pipefail
exe="$1"
artifacts="$2"
desktop='HKCU\Control Panel\Desktop'
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 144 /f > /dev/null 2>&1
wineserver -w 2>/dev/null
cat > "$artifacts/scaled-session.sh" <<'SESSION'
#!/usr/bin/env bash
wine "$exe" scaled > "$artifacts/scaled.out" 2>&1
echo $? > "$artifacts/scaled.status"
wineserver -w
SESSION
rm -f "$artifacts/scaled.status"
exe="$exe" artifacts="$artifacts" \
  timeout 240 xvfb-run -a -s '-screen 0 1920x1080x24' bash "$artifacts/scaled-session.sh"
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 96 /f > /dev/null 2>&1
wineserver -w 2>/dev/null
tr -d '\r' < "$artifacts/scaled.out" 2>/dev/null | grep -E '^(ok|FAIL|skip|info)' | sed 's/^/  /'
exit "$(cat "$artifacts/scaled.status" 2>/dev/null || echo 1)"

#!/usr/bin/env bash
# Authenticode-signs Windows files in place with osslsigncode (SHA-256):
#   tools/sign.sh FILE...            tessary.exe, the NSIS setup program, the MSI
# The certificate and key come from settings, never from the repository:
#   TESSARY_SIGN_PKCS12          a PKCS#12 file with the code-signing certificate, its chain and key
#   TESSARY_SIGN_PASSWORD        its password (given to osslsigncode on its standard input, so it
#                                appears in no command line, log or file)
#   TESSARY_SIGN_TIMESTAMP_URL   optional: an RFC 3161 timestamp server; without one the signing
#                                time is SOURCE_DATE_EPOCH (or the commit's time), so a rebuild
#                                with the same key gives the same bytes
# The packaging scripts call this only when TESSARY_SIGN_PKCS12 is set; called without it, it
# fails. Keep `set -x` out of this file: the password is in this shell's environment.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fail() { echo "sign: $*" >&2; exit 1; }

(($#)) || fail "usage: tools/sign.sh FILE..."
[[ -n "${TESSARY_SIGN_PKCS12:-}" ]] || fail "TESSARY_SIGN_PKCS12 is not set: nothing to sign with"
[[ -f "$TESSARY_SIGN_PKCS12" ]] || fail "TESSARY_SIGN_PKCS12 names no file"
[[ -v TESSARY_SIGN_PASSWORD ]] || fail "TESSARY_SIGN_PASSWORD is not set"
command -v osslsigncode > /dev/null || fail "osslsigncode missing (Debian package osslsigncode)"

stamp=()
if [[ -n "${TESSARY_SIGN_TIMESTAMP_URL:-}" ]]; then
  stamp=(-ts "$TESSARY_SIGN_TIMESTAMP_URL")
else
  epoch="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2> /dev/null || true)}"
  [[ "$epoch" =~ ^[0-9]+$ ]] || fail "no SOURCE_DATE_EPOCH and no commit to take the signing time from"
  stamp=(-time "$epoch")
fi

private="$(mktemp -d)"
trap 'rm -rf "$private"' EXIT
for file in "$@"; do
  [[ -f "$file" ]] || fail "no file $file"
  signed="$private/$(basename "$file")"
  # printf is a shell builtin: the password reaches osslsigncode through a pipe only.
  if ! printf '%s' "$TESSARY_SIGN_PASSWORD" |
    osslsigncode sign -pkcs12 "$TESSARY_SIGN_PKCS12" -readpass - -h sha256 \
      -n Tessary -i https://app.tsy.io/ "${stamp[@]}" -in "$file" -out "$signed" > "$private/log" 2>&1; then
    cat "$private/log" >&2
    fail "could not sign $file"
  fi
  # Written over the original in place, so its mode and links stay.
  cat "$signed" > "$file"
  rm -f "$signed"
  echo "sign: signed $file" >&2
done

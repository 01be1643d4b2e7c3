#!/usr/bin/env bash
# Installs every Debian package in tools/packages.txt (and the browser tests' npm packages).
# Idempotent: when everything is already present it only checks and returns.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

mapfile -t packages < <(grep -v '^\s*\(#\|$\)' "$root/tools/packages.txt")
# Some machines carry a nodejs build that bundles npm and conflicts with Debian's npm package:
# a package whose command is already on PATH counts as present.
declare -A provides=([npm]=npm [nodejs]=node)
missing=()
for p in "${packages[@]}"; do
  if [[ -n "${provides[$p]:-}" ]] && command -v "${provides[$p]}" >/dev/null; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  echo "deps: installing ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

if [[ -f "$root/tests/browser/package.json" ]]; then
  if [[ ! -d "$root/tests/browser/node_modules" || "$root/tests/browser/package.json" -nt "$root/tests/browser/node_modules" ]]; then
    (cd "$root/tests/browser" && npm install --no-audit --no-fund && touch node_modules)
  fi
fi

#!/usr/bin/env bash
# Renders icons/logo.svg into the committed icon files. Run by hand after changing the logo;
# the build only reads the results.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
icons="$root/icons"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

render() { rsvg-convert --width "$1" --height "$1" --format png "$icons/logo.svg" -o "$2"; }

render 32 "$icons/32x32.png"
render 128 "$icons/128x128.png"
render 256 "$icons/128x128@2x.png"

# The icon file: six PNG-compressed 8-bit RGBA images, 32 first (the default window icon).
ico_sizes=(32 16 24 48 64 256)
args=()
for s in "${ico_sizes[@]}"; do
  render "$s" "$tmp/$s.png"
  args+=(--raw="$tmp/$s.png")
done
icotool --create --output="$icons/icon.ico" "${args[@]}"

for s in 16 32 48 128 256 512; do render "$s" "$tmp/icns-$s.png"; done
png2icns "$icons/icon.icns" "$tmp"/icns-{16,32,48,128,256,512}.png >/dev/null

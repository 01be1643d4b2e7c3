# Shared by the packaging scripts (sourced): the version, the build time every artifact records,
# signing when an organisation has set it up, and the checksum list beside the artifacts.

release_version() {
  local version
  version="$(sed -n 's/^project(tessary VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")"
  [[ -n "$version" ]] || { echo "no version in CMakeLists.txt" >&2; return 1; }
  echo "${TESSARY_PACKAGE_VERSION:-$version}"
}

# The commit's time: a rebuild of the same commit, anywhere and at any time, records the same one.
release_epoch() {
  if [[ -n "${SOURCE_DATE_EPOCH:-}" ]]; then
    echo "$SOURCE_DATE_EPOCH"
  elif git -C "$root" rev-parse --git-dir > /dev/null 2>&1; then
    git -C "$root" log -1 --format=%ct
  else
    echo "no SOURCE_DATE_EPOCH and no commit to take it from" >&2
    return 1
  fi
}

# Signs the files when TESSARY_SIGN_PKCS12 is set; otherwise says once that they stay unsigned.
release_sign() {  # release_sign <script name> FILE...
  local who="$1"
  shift
  if [[ -n "${TESSARY_SIGN_PKCS12:-}" ]]; then
    bash "$root/tools/sign.sh" "$@"
  elif [[ -z "${release_unsigned_said:-}" ]]; then
    echo "$who: unsigned (set TESSARY_SIGN_PKCS12 and TESSARY_SIGN_PASSWORD to sign)" >&2
    release_unsigned_said=1
  fi
}

# SHA256SUMS lists every artifact in the folder, sorted by name, in sha256sum's format.
release_checksums() {  # release_checksums <folder>
  (
    cd "$1"
    shopt -s nullglob
    files=(Tessary_*-setup.exe Tessary_*.msi tessary_*.deb tessary-*.rpm)
    if ((${#files[@]})); then
      printf '%s\n' "${files[@]}" | LC_ALL=C sort | xargs -d '\n' sha256sum > SHA256SUMS.tmp
      mv SHA256SUMS.tmp SHA256SUMS
    fi
  )
}

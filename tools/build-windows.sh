#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64 (posix threads) into build-win32/:
#   build-win32/tessary.exe                 stripped, static, GUI subsystem
#   build-win32/tessary-win32-check.exe     the Windows backend driven by a stand-in shell
#   build-win32/tessary-win32-menu-check.exe  the Windows backend's menus
#   build-win32/tests/*.exe                 Windows-side unit tests, run under Wine
#   build-win32/forwarding/                 the forwarding web view runtime and its check
# Libraries that must be compiled for Windows are built here from Debian's source packages
# (fetched with apt-get source into a private apt state, nothing on the system changes);
# header-only libraries are reused from the installed Debian packages.
#
# Variant builds of the program (another start address, another frontend folder):
#   TESSARY_WIN_BUILD=/some/dir            the build folder; its tessary.exe is written there
#   TESSARY_WIN_CMAKE_ARGS="-DA=1 -DB=2"   extra arguments for the program's configure
#                                          (split on blanks; values cannot hold spaces)
#   TESSARY_WIN_PROGRAM_ONLY=1             the program only: no check project, no unit tests
# A build folder other than build-win32/ reuses build-win32/deps and the asset generator of
# build-win32/native when they are there, so a variant compiles only the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
main_out="$root/build-win32"
out="$(realpath -m "${TESSARY_WIN_BUILD:-$main_out}")"
read -r -a extra_args <<< "${TESSARY_WIN_CMAKE_ARGS:-}"
program_only="${TESSARY_WIN_PROGRAM_ONLY:-0}"
deps="$out/deps"
native="$out/native"
if [[ "$out" != "$main_out" ]]; then
  [[ -f "$main_out/deps/stage/lib/libgtest.a" && -f "$main_out/deps/stage/lib/libbrotlidec.a" ]] \
    && deps="$main_out/deps"
  [[ -f "$main_out/native/build.ninja" ]] && native="$main_out/native"
fi
stage="$deps/stage"
jobs="${TESSARY_JOBS:-2}"
host=x86_64-w64-mingw32
cc="$host-gcc-posix"
cxx="$host-g++-posix"
ar="$host-gcc-ar-posix"
mkdir -p "$deps/src" "$stage/include" "$stage/lib/pkgconfig" "$stage/lib/cmake"

log() { echo "build-windows: $*" >&2; }

# --- Debian source packages -------------------------------------------------------------------
apt_state="$deps/apt"
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_state/sources"
          -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache")
fetch_source() {  # fetch_source <source package>  -> prints the unpacked folder
  local pkg="$1" dir
  dir="$(find "$deps/src" -maxdepth 1 -type d -name "$pkg-*" | head -n1)"
  if [[ -n "$dir" ]]; then echo "$dir"; return 0; fi
  if [[ ! -f "$apt_state/lists/.updated" ]]; then
    mkdir -p "$apt_state/sources" "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
    {
      echo "Types: deb-src"
      grep -E '^(URIs|Suites|Components|Signed-By):' /etc/apt/sources.list.d/debian.sources | head -n4
    } > "$apt_state/sources/debian.sources"
    apt-get "${apt_opts[@]}" update >&2
    touch "$apt_state/lists/.updated"
  fi
  (cd "$deps/src" && apt-get "${apt_opts[@]}" source --download-only "$pkg" >&2) || return 1
  local orig
  orig="$(find "$deps/src" -maxdepth 1 -name "${pkg}_*.orig.tar.*" | head -n1)"
  [[ -n "$orig" ]] || return 1
  tar -xf "$orig" -C "$deps/src"
  find "$deps/src" -maxdepth 1 -type d -name "$pkg-*" | head -n1
}

# --- Brotli (the asset table's decoder) -------------------------------------------------------
# Built with the program's hardening (cmake/Hardening.cmake); a stage built with other flags is
# built again.
brotli_flags="-O2 -ffunction-sections -fdata-sections -fstack-protector-strong -D_FORTIFY_SOURCE=2"
if [[ ! -f "$stage/lib/libbrotlidec.a" || "$(cat "$stage/lib/brotli.flags" 2> /dev/null)" != "$brotli_flags" ]]; then
  brotli="$(fetch_source brotli)"
  log "building Brotli from $brotli"
  obj="$deps/brotli-obj"
  rm -rf "$obj" && mkdir -p "$obj"
  read -r -a flags <<< "$brotli_flags"
  for part in common dec enc; do
    for c in "$brotli"/c/"$part"/*.c; do
      "$cc" "${flags[@]}" -I"$brotli/c/include" -c "$c" -o "$obj/$part-$(basename "$c" .c).o"
    done
    rm -f "$stage/lib/libbrotli$part.a"
    "$ar" rcs "$stage/lib/libbrotli$part.a" "$obj/$part"-*.o
  done
  cp -r "$brotli/c/include/brotli" "$stage/include/"
  echo "$brotli_flags" > "$stage/lib/brotli.flags"
fi
# Static libraries: the decoder and encoder name the common part in their own link line, since
# a plain pkg-config query (as CMake makes) leaves out private libraries. Built with the stack
# protector, each also names the library with its handler (GCC's libssp): a program built without
# the protector (TESSARY_HARDEN=OFF) does not bring it to the link itself.
for part in common dec enc; do
  libs="-lbrotli$part"; [[ $part != common ]] && libs="$libs -lbrotlicommon"
  libs="$libs -lssp"
  cat > "$stage/lib/pkgconfig/libbrotli$part.pc" <<PC
prefix=$stage
Name: libbrotli$part
Description: Brotli $part library (static, Windows)
Version: 1.0.9
Libs: -L\${prefix}/lib $libs
Cflags: -I\${prefix}/include
PC
done

# --- nlohmann-json: the installed Debian headers ---------------------------------------------
ln -sfn /usr/include/nlohmann "$stage/include/nlohmann"
mkdir -p "$stage/lib/cmake/nlohmann_json"
cat > "$stage/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<'CM'
# Header-only: the Debian package's headers, staged for the Windows build.
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  get_filename_component(_nl_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_nl_prefix}/include")
endif()
CM
cat > "$stage/lib/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake" <<'CM'
set(PACKAGE_VERSION "3.11.2")
if(PACKAGE_FIND_VERSION_MAJOR EQUAL 3)
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
CM

# --- GoogleTest for the Windows-side tests: Debian's googletest sources ----------------------
if [[ ! -f "$stage/lib/libgtest.a" ]]; then
  log "building GoogleTest from /usr/src/googletest"
  cmake -G Ninja -S /usr/src/googletest -B "$deps/gtest" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$stage" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF >&2
  ninja -C "$deps/gtest" -j"$jobs" install >&2
fi

# --- Boost.URL: the installed Debian headers (compiled into the access library) ------------
ln -sfn /usr/include/boost "$stage/include/boost"

export PKG_CONFIG_LIBDIR="$stage/lib/pkgconfig"
export PKG_CONFIG_PATH=""
export TESSARY_WIN_STAGE="$stage"
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
       -DTESSARY_WIN_STAGE="$stage" -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_BUILD_TYPE=MinSizeRel)

# --- The backend check, the Windows-side unit tests and the runtime libraries for tests -------
if [[ "$program_only" != 1 ]]; then
  cmake "${cross[@]}" -S "$root/tests/windows" -B "$out/check" >&2
  ninja -C "$out/check" -j"$jobs" >&2
  mkdir -p "$out/tests" "$out/forwarding"
  cp "$out/check/tessary-win32-check.exe" "$out/check/tessary-win32-window-check.exe" \
    "$out/check/tessary-win32-menu-check.exe" "$out/"
  cp "$out/check"/tessary_win_*_tests.exe "$out/check/EmbeddedBrowserWebView.dll" "$out/tests/"
  cp "$out/check/forwarding/EmbeddedBrowserWebView.dll" "$out/check/tessary-forwarding-check.exe" \
    "$out/forwarding/"
  "$host-strip" "$out/tessary-win32-check.exe" "$out/tessary-win32-window-check.exe" \
    "$out/tessary-win32-menu-check.exe"
fi

# --- The program ------------------------------------------------------------------------------
# The asset table and window icon are generated by a tool built for this machine.
env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_PATH -u TESSARY_WIN_STAGE \
  cmake -G Ninja -S "$root" -B "$native" -DTESSARY_GTK=OFF -DTESSARY_TESTS=OFF \
  -DTESSARY_BENCH=OFF >&2
ninja -C "$native" -j"$jobs" tessary_embed >&2
cmake "${cross[@]}" -S "$root" -B "$out/product" -DTESSARY_GTK=OFF -DTESSARY_TESTS=OFF \
  -DTESSARY_BENCH=OFF -DTESSARY_EMBED_TOOL="$native/context/tessary_embed" \
  ${extra_args[@]+"${extra_args[@]}"} >&2
ninja -C "$out/product" -j"$jobs" tessary >&2
"$host-strip" -o "$out/tessary.exe" "$out/product/src/tessary.exe"
python3 "$root/tools/pe-timestamp.py" "$out/tessary.exe"
log "built $out/tessary.exe ($(stat -c %s "$out/tessary.exe") bytes)"
if [[ "$program_only" != 1 ]]; then
  log "built $out/tessary-win32-check.exe ($(stat -c %s "$out/tessary-win32-check.exe") bytes)"
fi

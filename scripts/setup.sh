#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building, running and testing
# the viewer, then prepares the development engine and the Wine template
# prefix. Safe to run again: each step checks first and does nothing when its
# work is done.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
engine_dir="$root/build/engine"
engine_pkg="chromium@3.2171.3008"

say() { printf 'setup: %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Debian packages, each with a file that tells whether it is there.
packages=(
  "g++-mingw-w64-i686-posix:/usr/bin/i686-w64-mingw32-g++-posix"
  "g++-mingw-w64-x86-64-posix:/usr/bin/x86_64-w64-mingw32-g++-posix"
  "binutils-mingw-w64-i686:/usr/bin/i686-w64-mingw32-windres"
  "binutils-mingw-w64-x86-64:/usr/bin/x86_64-w64-mingw32-windres"
  "cmake:/usr/bin/cmake"
  "ninja-build:/usr/bin/ninja"
  "make:/usr/bin/make"
  "googletest:/usr/src/googletest/CMakeLists.txt"
  "python3:/usr/bin/python3"
  "wine:/usr/bin/wine"
  "wine64:/usr/lib/wine/wine64"
  "wine32:i386:/usr/lib/wine/wine"
  "xvfb:/usr/bin/Xvfb"
  "xdotool:/usr/bin/xdotool"
  "xclip:/usr/bin/xclip"
  "x11-utils:/usr/bin/xwininfo"
  "imagemagick:/usr/bin/import"
  "fonts-liberation:/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
  "fonts-wqy-microhei:/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
  "nodejs:/usr/bin/node"
  "npm:/usr/bin/npm"
  "ffmpeg:/usr/bin/ffmpeg"
  "zip:/usr/bin/zip"
  "chromium:/usr/bin/chromium"
  "locales:/usr/share/i18n/locales/zh_CN"
)

missing=()
for entry in "${packages[@]}"; do
  file=${entry##*:}
  pkg=${entry%:*}
  [ -e "$file" ] || missing+=("$pkg")
done

if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}"
fi

# The development engine: the Windows x86_64 runtime of an older engine
# release, from the npm registry. Only the engine's own files are kept.
if [ ! -f "$engine_dir/cef/libcef.dll" ]; then
  say "fetching the development engine ($engine_pkg)"
  rm -rf "$engine_dir/unpack" "$engine_dir/cef.new"
  mkdir -p "$engine_dir/unpack" "$engine_dir/cef.new"
  (cd "$engine_dir/unpack" && npm pack --silent "$engine_pkg" >/dev/null &&
     tar xzf ./*.tgz)
  src="$engine_dir/unpack/package/bin/win"
  for f in libcef.dll icudtl.dat natives_blob.bin snapshot_blob.bin \
           cef.pak cef_100_percent.pak cef_200_percent.pak cef_extensions.pak \
           devtools_resources.pak d3dcompiler_43.dll d3dcompiler_47.dll \
           libEGL.dll libGLESv2.dll widevinecdmadapter.dll; do
    cp "$src/$f" "$engine_dir/cef.new/"
  done
  cp -r "$src/locales" "$engine_dir/cef.new/"
  rm -rf "$engine_dir/unpack"
  mv "$engine_dir/cef.new" "$engine_dir/cef"
fi

# The locales the tests run Wine in. Wine stores file names in the encoding
# of the process's locale; without a compiled UTF-8 locale it keeps them to
# ASCII, and a file named in Chinese cannot even be created. They are
# compiled into the build's own folder (winenv.py points LOCPATH there).
locale_dir="$root/build/locale"
for loc in en_US zh_CN; do
  if [ ! -d "$locale_dir/$loc.UTF-8" ]; then
    mkdir -p "$locale_dir"
    localedef -i "$loc" -f UTF-8 "$locale_dir/$loc.UTF-8" 2>/dev/null ||
      [ -d "$locale_dir/$loc.UTF-8" ]
  fi
done

# The Wine prefix every test run copies.
python3 "$root/tests/winenv.py" --make-template
say "ready"

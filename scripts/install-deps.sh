#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need, when missing.
set -euo pipefail

# Every package the project needs, in one place.
PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libopenal-dev libmpg123-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev  # the avi unit reads video files through them
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl1 libegl-mesa0
  libfreetype-dev libfontconfig-dev
  fonts-dejavu-core fonts-liberation2  # the faces the texture fonts and the text window find by name ("Arial" finds Liberation Sans)
  zlib1g-dev libminizip-dev
  libeigen3-dev
  lua5.4 liblua5.4-dev  # run beside the language's benchmarks; the library embeds it in one of them
  libbullet-dev  # its triangle-mesh collision runs beside the collision pass's benchmark
  libode-dev  # its quick step of free bodies runs beside the rigid bodies' benchmark
  libembree-dev  # its ray queries on the same triangles run beside the spatial queries' benchmark
  xvfb xauth imagemagick
  sox ffmpeg  # make the WAV fixtures of the reader tests (tests/fixtures/wav/make.sh), sox measures what the sound tests wrote; ffprobe reads the recorded AVI files back
  libx11-dev libxtst-dev  # the window unit watches the X connection; the whole-program tests type into and close the engine's window on an X server of their own
  zip unzip desktop-file-utils fonts-dejavu-core fontconfig xdg-utils file libglib2.0-bin  # the setup program's tests and benchmark
  libgtk-3-dev xdotool  # the setup program's dialogs and background window; its whole-program test types into them
  clang libclang-rt-14-dev  # build the fuzz targets (tests/fuzz/run.sh) with libFuzzer's runtime
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

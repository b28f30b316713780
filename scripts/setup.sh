#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Lumora Music needs.
# With --bench, also the programs the benchmarks compare against.
# Idempotent: when everything is present it only checks and returns.
# With --bench it also installs what only the benchmarks need.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake pkg-config git clang-format
  # decoding, playback, window, interface
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libsdl2-dev libglfw3-dev libx11-dev libgl-dev libimgui-dev libstb-dev
  libfontconfig-dev fonts-dejavu-core fonts-noto-core
  # ideographs and kana for Japanese and Chinese titles and lyrics
  fonts-droid-fallback
  # devices, chords, lyrics, media keys
  libimobiledevice-dev libplist-dev libfftw3-dev libssl-dev
  libcurl4-openssl-dev libsystemd-dev
  # the QR code of the Wi-Fi server's link
  libqrencode-dev
  # Unicode case folding for matching typed text against titles
  libutf8proc-dev
  # practice playback: time-stretching and pitch-shifting
  librubberband-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # programs the tool and player start
  ffmpeg procps curl python3
  # headless player runs
  xvfb xauth libgl1-mesa-dri dbus x11-utils
  # key presses and clicks into the headless player (XTEST)
  xdotool
  # a real drag and drop onto the headless player (an XDND source in Python)
  python3-xlib
  # a real browser for the Wi-Fi server's tests, and a QR reader for its code
  chromium zbar-tools
)

# Peers and data generators of the benchmarks; the tests never need them.
BENCH_PACKAGES=(
  # the chord set: generated MIDI rendered with a General MIDI soundfont,
  # scored with mir_eval
  fluidsynth fluid-soundfont-gm python3-mir-eval time
  # the music server whose database build the first-scan benchmark is
  # paired with, and its client
  mpd mpc
)
if [ "${1:-}" = "--bench" ]; then PACKAGES+=("${BENCH_PACKAGES[@]}"); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

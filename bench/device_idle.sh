#!/usr/bin/env bash
# Idle cost of the device view: the player under Xvfb with "WiFi Transfer"
# shown and no phone attached; prints the CPU share of one core it used over
# SECONDS (default 30) after settling. Needs xvfb-run and xdotool.
#   bench/device_idle.sh [build dir] [seconds]
set -euo pipefail
build=${1:-build}
secs=${2:-30}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Music"
ffmpeg -loglevel error -f lavfi -i sine=f=440:d=2 "$home/Music/a.mp3"
export HOME=$home XDG_DATA_HOME=$home/.local/share SDL_AUDIODRIVER=dummy
xvfb-run -a bash -c '
  "$0/lumora-music" & pid=$!
  sleep 3
  xdotool mousemove 80 298 click 1   # the "WiFi Transfer" row
  sleep 5
  tick=$(getconf CLK_TCK)
  read -r -a a < /proc/$pid/stat; t0=$((a[13] + a[14]))
  sleep "$1"
  read -r -a a < /proc/$pid/stat; t1=$((a[13] + a[14]))
  awk -v d=$((t1 - t0)) -v hz="$tick" -v s="$1" "BEGIN { printf \"device view idle: %.2f%% of a core over %d s\n\", 100 * d / hz / s, s }"
  kill -9 $pid; wait $pid 2>/dev/null || true
' "$(cd "$build" && pwd)" "$secs"

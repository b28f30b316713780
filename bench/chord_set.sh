#!/usr/bin/env bash
# How well the chord detectors hear records: renders the benchmark songs
# (generated MIDI, General MIDI soundfont, a master chain of EQ, echo and
# compression), runs `chords SONG --detect` with the full and with the basic
# detector, and prints mir_eval's scores side by side. The songs are made
# fresh in a temporary folder (or in $1, kept) and never stored in the repo.
#   bash bench/chord_set.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --bench
cli=build/lumora-music-cli
[ -x "$cli" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
out="${1:-$(mktemp -d)}"
keep="${1:-}"
py=/usr/bin/python3  # Debian's python, which has mir_eval
"$py" bench/chordset/run.py make "$out"
"$py" bench/chordset/run.py detect "$out" "$cli"
"$py" bench/chordset/run.py score "$out"
# The four-minute song, for timing one whole detection with each detector.
for flags in "" "--basic"; do
  rm -f "$out/long_pop.chords.toml"
  home=$(mktemp -d)
  # shellcheck disable=SC2086
  HOME="$home" /usr/bin/time -f "chords long_pop.mp3 --detect $flags: %U s user, %S s sys, %M KB peak" \
    "$cli" chords "$out/long_pop.mp3" --detect $flags >/dev/null
  rm -rf "$home"
done
[ -n "$keep" ] || rm -rf "$out"

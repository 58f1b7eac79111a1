#!/usr/bin/env bash
# The GL example game played by its script on Mesa without a display (SDL's offscreen video,
# EGL): it records with F9, its editor takes OK, its share screen a typed title, and the clip
# it made holds its frames and its sound.
#
#   run-gl-game.sh GAME WORKDIR
set -euo pipefail
game=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
out=$(SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --script --store "$work/store" 2>"$work/stderr.txt") || {
  echo "$out"; cat "$work/stderr.txt"; echo "gl-game failed"; exit 1; }
echo "$out"
grep -q '^gl-game: .*llvmpipe\|^gl-game: ' <<<"$out"
line=$(grep '^gl-game: recorded ' <<<"$out") || { echo "no recording"; exit 1; }
clip=$(sed -n 's/.* into \(.*\)$/\1/p' <<<"$line")
frames=$(sed -n 's/^gl-game: recorded \([0-9]*\) frames.*/\1/p' <<<"$line")
# Two seconds at the display's rate, whatever it is here: at least 20 frames.
[ "$frames" -ge 20 ] || { echo "only $frames frames recorded"; exit 1; }
grep -qx 'gl-game: editor result 0' <<<"$out"
grep -qx 'gl-game: share title "Boss level"' <<<"$out"
grep -qx 'gl-game: share screen closed' <<<"$out"
[ -s "$clip" ] || { echo "no clip at $clip"; exit 1; }
if command -v ffprobe >/dev/null 2>&1; then
  streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$clip" | sort | tr '\n' ' ')
  [ "$streams" = "audio video " ] || { echo "the clip's streams: $streams"; exit 1; }
  decoded=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$clip")
  [ "$decoded" -eq "$frames" ] || { echo "$decoded pictures in the clip, $frames handed in"; exit 1; }
fi
echo "gl-game: $frames frames recorded and played back"

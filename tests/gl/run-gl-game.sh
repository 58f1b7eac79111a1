#!/usr/bin/env bash
# The GL example game played by its script on Mesa, without a display (SDL's offscreen video,
# EGL: frames read on the capture's own thread) and in a window under Xvfb (GLX: frames read
# on the game's thread): it records with F9, its editor takes OK, its share screen a typed
# title, and the clip it made holds its frames and its sound.
#
#   run-gl-game.sh GAME WORKDIR [SERVER]                 SERVER: hovrex-server, to upload to
#   run-gl-game.sh --build STAGE SANITIZE WORKDIR [SERVER]  built first against the package in STAGE
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$1" = --build ]; then
  stage=$2 sanitize=$3 work=$4 server=${5:-}
  rm -rf "$work" && mkdir -p "$work"
  flags=()
  case $sanitize in
    address) flags=(-DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
                    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined") ;;
    thread) flags=(-DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread) ;;
  esac
  cmake -S "$root/examples/gl-game" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$stage" "${flags[@]}" \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
  cmake --build "$work/build" -j "${HOVREX_JOBS:-4}"
  game=$work/build/gl-game work=$work/play
else
  game=$1 work=$2 server=${3:-}
fi
rm -rf "$work" && mkdir -p "$work"

# The upload server the share screen uploads to, when given; its address is the one it says.
upload=()
if [ -n "$server" ]; then
  # shellcheck source=../support/upload-server.sh
  source "$(dirname "$0")/../support/upload-server.sh"
  start_server "$server" "$work/server"
  upload=(--server "$endpoint")
fi

# Under LeakSanitizer: Mesa's driver, unloaded when SDL ends EGL's display, leaves blocks that
# only its own globals held, and the leak check after the unload cannot name them. Kept loaded
# to the end, it reports nothing.
preload=()
asan=$(ldd "$game" | sed -n 's/.*libasan[^ ]* => \([^ ]*\) .*/\1/p' | head -1)
if [ -n "$asan" ]; then
  driver=$(find /usr/lib/*/dri -name swrast_dri.so 2>/dev/null | head -1)
  # The sanitizer's runtime must come first.
  [ -n "$driver" ] && preload=("LD_PRELOAD=$asan:$driver")
fi

play() {  # play NAME VIDEO-DRIVER [env...]: one scripted game; its output checked
  local name=$1 driver=$2; shift 2
  local dir=$work/$name
  mkdir -p "$dir"
  local out
  out=$(env "${preload[@]}" "$@" SDL_VIDEODRIVER="$driver" SDL_AUDIODRIVER=dummy "$game" --script --store "$dir/store" "${upload[@]}" 2>"$dir/stderr.txt") || {
    echo "$out"; cat "$dir/stderr.txt"; echo "gl-game failed ($name)"; exit 1; }
  echo "$out"
  check "$out"
}

check() {
  local out=$1
  local line clip frames streams decoded
  line=$(grep '^gl-game: recorded ' <<<"$out") || { echo "no recording"; exit 1; }
  clip=$(sed -n 's/.* into \(.*\)$/\1/p' <<<"$line")
  frames=$(sed -n 's/^gl-game: recorded \([0-9]*\) frames.*/\1/p' <<<"$line")
  # Two seconds at whatever rate this machine draws (a sanitizer slows it down): some frames.
  [ "$frames" -ge 10 ] || { echo "only $frames frames recorded"; exit 1; }
  grep -qx 'gl-game: editor result 0' <<<"$out"
  grep -qx 'gl-game: share title "Boss level"' <<<"$out"
  grep -qx 'gl-game: share screen closed' <<<"$out"
  if [ -n "$server" ]; then
    local id
    id=$(sed -n 's/^gl-game: uploaded //p' <<<"$out")
    [ -n "$id" ] || { echo "nothing was uploaded"; exit 1; }
    [ -s "$work/server/$id.bin" ] || { echo "the server holds no $id"; ls "$work/server"; exit 1; }
    echo "gl-game: the server holds the upload $id ($(stat -c %s "$work/server/$id.bin") bytes)"
  fi
  [ -s "$clip" ] || { echo "no clip at $clip"; exit 1; }
  if command -v ffprobe >/dev/null 2>&1; then
  streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$clip" | sort | tr '\n' ' ')
  [ "$streams" = "audio video " ] || { echo "the clip's streams: $streams"; exit 1; }
  decoded=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$clip")
  [ "$decoded" -eq "$frames" ] || { echo "$decoded pictures in the clip, $frames handed in"; exit 1; }
  fi
  echo "gl-game: $frames frames recorded and played back"
}

play offscreen offscreen
grep -q 'frames are read on the game' "$work/offscreen/stderr.txt" && { echo "EGL without a reader thread"; exit 1; }

# A window under Xvfb: the display it took is read from it, never guessed.
if command -v Xvfb >/dev/null 2>&1; then
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  trap 'kill "$xvfb" ${server_pid:-} 2>/dev/null || true' EXIT
  deadline=$((SECONDS + 60))
  until [ -s "$work/display" ] || [ "$SECONDS" -ge "$deadline" ]; do
    kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
    sleep 0.1  # polled, bounded by the clock: the display appears when it is up
  done
  display=$(tr -d '\n' <"$work/display")
  [ -n "$display" ] || { echo "Xvfb named no display"; exit 1; }
  play xvfb x11 DISPLAY=":$display"
  grep -q 'frames are read on the game' "$work/xvfb/stderr.txt" || { echo "GLX took the reader thread?"; cat "$work/xvfb/stderr.txt"; exit 1; }
else
  echo "no Xvfb: the window run is skipped"
fi

#!/usr/bin/env bash
# The share service over the distributed store (deploy/stack.sh), on a stack of its own
# (out/stack-bench), one run of each, with two tus instances and then with one:
#   ours     our client (the upload bench's client mode) through the balancer, by its own clock
#   tus-js   tus-js-client (Node) through the balancer, by its own clock
#   put      curl's plain signed PUT of the same bytes straight to the bucket (no tus, no
#            balancer, no instance): what the object store takes on its own
#   load     many small uploads at once through the balancer (uploads/s, MB/s)
# each with its peak resident memory (GNU time), then the cache's hit rate over two plays of a
# page in headless chromium. usage: bench/stack.sh [MiB (200)]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
MIB=${1:-200}
export HOVREX_STACK_DIR=$ROOT/out/stack-bench
T=$HOVREX_STACK_DIR/run
PEER=$ROOT/build/stack-peer
say() { printf '[stack bench] %s\n' "$*"; }

[ -x /usr/bin/time ] || { say "GNU time is missing (apt-get install time)"; exit 1; }
CLIENT=""
for b in build/bench/bench/bench_upload build/release/bench/bench_upload; do [ -x "$b" ] && CLIENT=$b && break; done
if [ -z "$CLIENT" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/bench -j "${HOVREX_JOBS:-$(nproc)}" --target bench_upload >/dev/null
  CLIENT=build/bench/bench/bench_upload
fi

deploy/stack.sh down >/dev/null 2>&1 || true
rm -rf "$HOVREX_STACK_DIR"
mkdir -p "$T"
trap 'deploy/stack.sh down >/dev/null 2>&1' EXIT
deploy/stack.sh up >"$T/up.log" 2>&1 || { cat "$T/up.log"; exit 1; }
say "$(grep -m1 'up in' "$T/up.log" | sed 's/^\[stack\] //')"
eval "$(deploy/stack.sh env)"

file=$T/bench.bin
head -c $((MIB << 20)) /dev/urandom > "$file"
bytes=$((MIB << 20))

mbs() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / 1e6 / s }'; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Each one upload of the file; appends "seconds peak-KiB" to $T/NAME.
time_ours() {
  /usr/bin/time -f %M -o "$T/mem" "$CLIENT" --client "$STACK_BALANCER/files/" "$file" 3 3>"$T/timed" >/dev/null 2>"$T/ours.err" ||
    { say "our client failed: $(cat "$T/ours.err")"; exit 1; }
  echo "$(od -An -t f8 -N8 "$T/timed" | tr -d ' ') $(cat "$T/mem")" >> "$T/ours"
}
time_tusjs() {
  local s
  s=$(/usr/bin/time -f %M -o "$T/mem" node --no-warnings bench/stack-load.js one "$PEER" "$STACK_BALANCER/files/" "$file")
  echo "$s $(cat "$T/mem")" >> "$T/tusjs"
}
put_count=0
time_put() {
  local s
  put_count=$((put_count + 1))
  s=$( (. "$STACK_KEYS"; printf 'user = "%s:%s"\n' "$ACCESS" "$SECRET") |
      /usr/bin/time -f %M -o "$T/mem" curl -sf -K - --aws-sigv4 "aws:amz:us-east-1:s3" \
        -H "x-amz-content-sha256: UNSIGNED-PAYLOAD" -T "$file" -o /dev/null -w '%{time_total}' \
        "$STACK_RGW/$STACK_BUCKET/bench-put-$put_count")
  echo "$s $(cat "$T/mem")" >> "$T/put"
}

# report NAME WHAT: the median time of its runs, and the largest peak.
report() {
  local s m
  s=$(cut -d' ' -f1 "$T/$1" | tr '\n' ' ' | median)
  m=$(cut -d' ' -f2 "$T/$1" | sort -n | tail -1)
  printf '  %-7s %-30s %8.2f s %8s MB/s   peak %7.1f MiB   (median of %d)\n' "$1" "$2" "$s" "$(mbs "$bytes" "$s")" \
    "$(awk -v k="$m" 'BEGIN { print k / 1024 }')" "$(wc -l < "$T/$1")"
}

run_load() {
  local count=$1 size=$2 conc=$3 out s
  out=$(node --no-warnings bench/stack-load.js load "$PEER" "$STACK_BALANCER/files/" "$count" "$size" "$conc")
  s=${out%% *}
  printf '  %-7s %-30s %8.2f s %8s MB/s   %6.1f uploads/s\n' load "$count x $((size >> 10)) KiB, $conc at once" "$s" \
    "$(mbs $((count * size)) "$s")" "$(awk -v c="$count" -v s="$s" 'BEGIN { print c / s }')"
}

# A fresh memstore OSD first takes its memory from the system, and a fresh instance has its
# code still to compile: one untimed round through each first.
time_put; time_ours; time_tusjs; time_ours; time_tusjs
rm -f "$T/ours" "$T/tusjs" "$T/put"
# The store holds 3 GiB (2 GiB of quota): what each round uploaded is deleted before the next.
deploy/stack.sh clear
for n in 2 1; do
  if [ "$n" = 1 ]; then
    deploy/stack.sh stop tus2
    # The balancer learns of the stopped instance on its first refused connection.
    curl -s -o /dev/null "$STACK_BALANCER/files/00000000000000000000000000000000" || true
  fi
  say "$MIB MiB, $n tus instance(s); three runs each, taking turns at going first"
  time_ours; time_tusjs; time_put
  time_tusjs; time_put; time_ours
  time_put; time_ours; time_tusjs
  report ours "our client, $n instance(s)"
  report tusjs "tus-js-client, $n instance(s)"
  report put "plain PUT to the bucket"
  rm -f "$T/ours" "$T/tusjs" "$T/put"
  deploy/stack.sh clear
  run_load 200 $((1 << 20)) 16
  run_load 32 $((16 << 20)) 8
  deploy/stack.sh clear
done
deploy/stack.sh up >/dev/null

# The cache over two plays of one page (each play a fresh browser cache).
chromium=$(command -v chromium || true)
if [ -n "$chromium" ] && [ -d build/browser-peer/node_modules/puppeteer-core ]; then
  clip=$T/clip.mp4
  ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -t 20 -c:v libx264 -preset veryfast -pix_fmt yuv420p \
    -movflags +faststart "$clip"
  len=$(stat -c %s "$clip")
  loc=$(curl -sf -o /dev/null -X POST -H "Tus-Resumable: 1.0.0" -H "Upload-Length: $len" \
        -H "Upload-Metadata: title $(printf 'Cache bench' | base64),filetype $(printf video/mp4 | base64)" \
        -w '%header{location}' "$STACK_BALANCER/files/")
  curl -sf -o /dev/null -X PATCH -H "Tus-Resumable: 1.0.0" -H "Upload-Offset: 0" \
    -H "Content-Type: application/offset+octet-stream" --data-binary @"$clip" "$loc"
  id=${loc##*/}
  from=$(wc -l < "$STACK_DIR/log/cache.log")
  node tests/stack/play.js "$ROOT/build/browser-peer" "$chromium" "$STACK_BALANCER/v/$id" "$T/profile" >/dev/null
  tail -n +$((from + 1)) "$STACK_DIR/log/cache.log" | grep "/videos/$id " | awk '
    { n++; if ($5 == "cache=HIT") h++; b += substr($7, 7) }
    END { printf "  cache   two plays of a %s: %d requests, %d answered from the cache (%.0f %%)\n", "20 s 720p clip", n, h, 100 * h / n }'
  say "the cache log: $STACK_DIR/log/cache.log"
else
  say "no chromium or puppeteer-core: the cache's hit rate is not measured"
fi

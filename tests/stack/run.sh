#!/usr/bin/env bash
# The share service over the distributed store (deploy/stack.sh), end to end, on a stack of its
# own (build/stack-test: the suite writes nothing into the source tree) that it takes down again:
#   upload   the demo shares its edited clip through the balancer; the stored object's sha256 is
#            the clip's
#   kill     our client uploads 200 MiB; the instance receiving it is killed (-9) mid-upload; the
#            client resumes the same upload through the balancer on the other one; sha256 equal
#   play     headless chromium plays and seeks the shared page twice; the video comes from the
#            cache, which answers ranges (206) from what it keeps (HIT in its log)
# Skipped, with one line saying why, where the stack cannot be had (packages, npm).
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
export HOVREX_STACK_DIR=$ROOT/build/stack-test
T=$ROOT/build/stack-test/run
BUILD=${HOVREX_STACK_BUILD:-build/release}
BROWSER_PEER=$ROOT/build/browser-peer
passed=0 failed=0

say() { printf '[stack test] %s\n' "$*"; }
skip() { say "skipped: $*"; exit 0; }
ok() { say "ok   $1"; passed=$((passed + 1)); }
fail() { say "FAIL $1: $2"; failed=$((failed + 1)); }

# Only what cannot be had here skips; a stack that should start and does not is a failure.
if [ "$(id -u)" -ne 0 ]; then
  for c in ceph-mon ceph-osd radosgw nginx node npm; do
    command -v "$c" >/dev/null 2>&1 || skip "$c is missing and this user cannot install it"
  done
fi
command -v npm >/dev/null 2>&1 || skip "npm is missing"

deploy/stack.sh down >/dev/null 2>&1
rm -rf "$HOVREX_STACK_DIR"
mkdir -p "$T"
trap 'deploy/stack.sh down >/dev/null 2>&1' EXIT
if ! deploy/stack.sh up >"$T/up.log" 2>&1; then
  why="npm could not install\|missing Debian packages\|packages could not be installed\|npm is missing"
  if grep -q "$why" "$T/up.log"; then
    skip "$(grep -m1 "$why" "$T/up.log" | sed 's/^\[stack\] //')"
  fi
  cat "$T/up.log"
  say "FAIL up: the stack did not start"
  say "stack: 0 passed, 1 failed"
  exit 1
fi
say "$(grep -m1 'up in' "$T/up.log" | sed 's/^\[stack\] //')"
eval "$(deploy/stack.sh env)"

# Our programs: the demo, and our client alone (the upload bench's client mode).
if [ ! -f "$BUILD/build.ninja" ]; then cmake -S . -B "$BUILD" -G Ninja >/dev/null || exit 1; fi
cmake --build "$BUILD" -j "${HOVREX_JOBS:-$(nproc)}" --target hovrex-demo bench_upload >"$T/build.log" 2>&1 ||
  { tail -30 "$T/build.log"; say "FAIL build: the demo or the upload client did not build"; exit 1; }
case $BUILD in
  /*) DEMO=$BUILD/programs/demo/hovrex-demo ;;
  *) DEMO=$ROOT/$BUILD/programs/demo/hovrex-demo ;;
esac
CLIENT=$BUILD/bench/bench_upload

# sha256 of an object as the store holds it, fetched with the stack's keys (kept off the
# command line).
stored_sha() {
  (. "$STACK_KEYS"; printf 'user = "%s:%s"\n' "$ACCESS" "$SECRET") |
    curl -sf -K - --aws-sigv4 "aws:amz:us-east-1:s3" -H "x-amz-content-sha256: UNSIGNED-PAYLOAD" "$STACK_RGW/$STACK_BUCKET/$1" | sha256sum | cut -d' ' -f1
}
sha() { sha256sum "$1" | cut -d' ' -f1; }
lines() { wc -l < "$1" 2>/dev/null || echo 0; }

# --- upload: the demo's share through the balancer
page=""
# From its own folder, so that what the demo makes on its first run (the sample voice) stays
# out of the source tree.
mkdir -p "$T/cwd"
if (cd "$T/cwd" && timeout 300 "$DEMO" --headless --server "$STACK_BALANCER/files/" --out "$T/demo" --store "$T/store") \
    >"$T/demo.log" 2>&1; then
  page=$(sed -n 's/.*uploaded; its page is \(http[^ ]*\).*/\1/p' "$T/demo.log" | tail -1)
  clip=$(sed -n 's/.*edited clip \([^ ]*\) (.*/\1/p' "$T/demo.log" | tail -1)
  id=${page##*/}
  if [ -z "$page" ] || [ ! -f "$clip" ]; then
    fail upload "the demo named no page or no edited clip (see $T/demo.log)"
    page=""
  elif [ "${page%/v/*}" != "$STACK_BALANCER" ]; then
    fail upload "the page $page is not on the balancer $STACK_BALANCER"
  elif [ "$(stored_sha "$id")" != "$(sha "$clip")" ]; then
    fail upload "the stored object $id is not the edited clip $clip"
  else
    ok "upload (edited clip $(stat -c %s "$clip") bytes, object $id, sha256 equal)"
  fi
else
  fail upload "the demo failed (see $T/demo.log)"
fi

# --- kill: one instance killed -9 mid-upload, the client resumes through the balancer
big=$T/big.bin
head -c $((200 << 20)) /dev/urandom > "$big"
from1=$(lines "$STACK_DIR/log/tus1.log") from2=$(lines "$STACK_DIR/log/tus2.log")
"$CLIENT" --client "$STACK_BALANCER/files/" "$big" 3 3>"$T/timed" >"$T/client.log" 2>&1 &
cpid=$!
victim="" kid=""
for _ in $(seq 1200); do  # 60 s at most, polling the instances' progress lines
  got=$( { tail -n +$((from1 + 1)) "$STACK_DIR/log/tus1.log"; tail -n +$((from2 + 1)) "$STACK_DIR/log/tus2.log"; } |
        awk '$3 == "progress" && $5 >= 33554432 { print $2, $4; exit }')
  if [ -n "$got" ]; then read -r victim kid <<<"$got"; break; fi
  kill -0 "$cpid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$victim" ]; then
  kill "$cpid" 2>/dev/null; wait "$cpid" 2>/dev/null
  fail kill "no instance reported 32 MiB of the upload received (see $T/client.log)"
else
  kill -9 "$(cat "$STACK_DIR/pids/$victim")"
  other=tus2; [ "$victim" = tus2 ] && other=tus1
  from_other=$from2; [ "$other" = tus1 ] && from_other=$from1
  crc=1
  for _ in $(seq 1800); do kill -0 "$cpid" 2>/dev/null || break; sleep 0.1; done  # 180 s at most
  if kill -0 "$cpid" 2>/dev/null; then kill "$cpid"; fi
  wait "$cpid"; crc=$?
  resumed=$(tail -n +$((from_other + 1)) "$STACK_DIR/log/$other.log" | grep -c "PATCH /files/$kid 204")
  if [ $crc -ne 0 ]; then
    fail kill "the client did not finish after $victim was killed (see $T/client.log)"
  elif [ "$resumed" -lt 1 ]; then
    fail kill "$other never completed a PATCH of upload $kid"
  elif [ "$(stored_sha "$kid")" != "$(sha "$big")" ]; then
    fail kill "the stored object $kid is not the file sent"
  else
    ok "kill ($victim killed at 32 MiB or more of 200 MiB; $other finished upload $kid; sha256 equal)"
  fi
  deploy/stack.sh up >"$T/up-again.log" 2>&1 || fail kill "the killed instance did not start again"
fi

# --- play: the page in headless chromium, the video through the cache
chromium=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$page" ]; then
  fail play "no page to play (the upload failed)"
elif [ -z "$chromium" ] || [ ! -d "$BROWSER_PEER/node_modules/puppeteer-core" ]; then
  say "skipped play: no chromium or no puppeteer-core in $BROWSER_PEER"
else
  from=$(lines "$STACK_DIR/log/cache.log")
  rm -rf "$T/profile"
  out=$(timeout 120 node "$ROOT/tests/stack/play.js" "$BROWSER_PEER" "$chromium" "$page" "$T/profile" 2>"$T/play.err")
  verdict=$(node -e '
    const [out, cache, id] = process.argv.slice(1);
    let r; try { r = JSON.parse(out); } catch (e) { console.log("no answer from the browser"); process.exit(); }
    if (r.error) { console.log(r.error); process.exit(); }
    for (const [i, p] of r.plays.entries()) {
      const why = !p.src.startsWith(cache + "/videos/" + id) ? `the video came from ${p.src}` :
                  !(p.duration > 2) ? `duration ${p.duration}` :
                  !(p.seekable.length === 2 && p.seekable[1] >= p.duration - 0.1) ? `seekable ${JSON.stringify(p.seekable)}` :
                  Math.abs(p.middle.time - p.duration / 2) > 0.5 || Math.abs(p.early.time - 1) > 0.5 ?
                    `seeks landed at ${p.middle.time} and ${p.early.time}` :
                  !(p.middle.lit > p.middle.pixels / 100 && p.early.lit > p.early.pixels / 100) ? "a black picture" : "";
      if (why) { console.log(`play ${i + 1}: ${why}`); process.exit(); }
    }
    console.log("");' "$out" "$STACK_CACHE" "$id")
  hits=$(tail -n +$((from + 1)) "$STACK_DIR/log/cache.log" | grep -c "GET /videos/$id 206 cache=HIT")
  if [ -n "$verdict" ]; then
    fail play "$verdict (stderr: $T/play.err)"
  elif [ "$hits" -lt 1 ]; then
    fail play "the cache answered no range from what it keeps (no 206 HIT in $STACK_DIR/log/cache.log)"
  else
    ok "play (two plays, seeks to the middle and to 1 s; the cache answered $hits ranges with 206 from its store)"
  fi
fi

deploy/stack.sh down >/dev/null 2>&1
left=$(ps -eo pid,args | grep -F "$HOVREX_STACK_DIR" | grep -v grep || true)
if [ -n "$left" ]; then fail down "processes outlived down: $left"; else ok "down (no process left)"; fi
trap - EXIT
say "stack: $passed passed, $failed failed"
[ $failed -eq 0 ]

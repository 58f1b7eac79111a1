#!/usr/bin/env bash
# Fault tries on a stack of their own (out/stack-faults), by hand (not part of the suite: each
# waits out the client's back-off, a minute or two in all). Each prints what happened:
#   rgw       radosgw stopped mid-upload, started again: the client retries, then resumes
#   balancer  the balancer stopped mid-upload, started again: the same
#   quota     a bucket quota smaller than the upload: a 413, not a success
#   cache     both tus instances down: the cache still serves a finished video
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
export HOVREX_STACK_DIR=$ROOT/out/stack-faults
T=$HOVREX_STACK_DIR/run
BUILD=${HOVREX_STACK_BUILD:-build/release}
CLIENT=$BUILD/bench/bench_upload
say() { printf '[faults] %s\n' "$*"; }

rm -rf "$HOVREX_STACK_DIR"
mkdir -p "$T"
trap 'deploy/stack.sh down >/dev/null 2>&1' EXIT
deploy/stack.sh up >"$T/up.log" 2>&1 || { cat "$T/up.log"; exit 1; }
eval "$(deploy/stack.sh env)"
big=$T/big.bin
head -c $((200 << 20)) /dev/urandom > "$big"
stored_sha() {
  (. "$STACK_KEYS"; printf 'user = "%s:%s"\n' "$ACCESS" "$SECRET") |
    curl -sf -K - --aws-sigv4 "aws:amz:us-east-1:s3" -H "x-amz-content-sha256: UNSIGNED-PAYLOAD" \
      "$STACK_RGW/$STACK_BUCKET/$1" | sha256sum | cut -d' ' -f1
}

# upload_with_fault NAME: our client sends 200 MiB; at 32 MiB received, NAME is stopped, and
# started again once the client has failed a try.
upload_with_fault() {
  local name=$1 from1 from2 got="" id t0 rc
  from1=$(wc -l < "$STACK_DIR/log/tus1.log") from2=$(wc -l < "$STACK_DIR/log/tus2.log")
  t0=$(date +%s.%N)
  "$CLIENT" --client "$STACK_BALANCER/files/" "$big" 3 3>/dev/null >"$T/$name.client" 2>&1 &
  local cpid=$!
  for _ in $(seq 1200); do
    got=$( { tail -n +$((from1 + 1)) "$STACK_DIR/log/tus1.log"; tail -n +$((from2 + 1)) "$STACK_DIR/log/tus2.log"; } |
          awk '$3 == "progress" && $5 >= 33554432 { print $4; exit }')
    [ -n "$got" ] && break
    sleep 0.05
  done
  id=$got
  deploy/stack.sh stop "$name"
  local stopped
  stopped=$(date +%s.%N)
  # Down for as long as one retry of the client takes to fail (its first back-off is 1 s).
  sleep 3
  deploy/stack.sh up >"$T/$name.up" 2>&1 || say "$name: the stack did not come up again"
  wait "$cpid"; rc=$?
  local now
  now=$(date +%s.%N)
  if [ $rc -eq 0 ] && [ "$(stored_sha "$id")" = "$(sha256sum "$big" | cut -d' ' -f1)" ]; then
    say "$name: stopped at 32 MiB for $(awk -v a="$stopped" -v b="$(date +%s.%N)" 'BEGIN{printf "%.0f", b-a}')s or less; the client finished upload $id, sha256 equal, $(awk -v a="$t0" -v b="$now" 'BEGIN{printf "%.1f", b-a}') s in all"
  else
    say "$name: the client ended with $rc: $(tail -1 "$T/$name.client")"
  fi
  grep -h "$id" "$STACK_DIR/log/balancer.log" | awk '{print $2, $4}' | uniq -c | tr '\n' ';' | sed 's/^/  balancer saw: /'
  echo
}

upload_with_fault rgw
upload_with_fault balancer

# quota: 50 MiB for the bucket, 200 MiB sent.
radosgw-admin -c "$STACK_CONF" quota set --quota-scope=bucket --bucket="$STACK_BUCKET" --max-size=52428800 >/dev/null 2>&1
radosgw-admin -c "$STACK_CONF" quota enable --quota-scope=bucket --bucket="$STACK_BUCKET" >/dev/null 2>&1
deploy/stack.sh clear
"$CLIENT" --client "$STACK_BALANCER/files/" "$big" 3 3>/dev/null >"$T/quota.client" 2>&1
say "quota: 200 MiB into a 50 MiB quota: the client ended with $? ($(tail -1 "$T/quota.client"))"
grep -h "QuotaExceeded" "$STACK_DIR/log/tus1.log" "$STACK_DIR/log/tus2.log" | tail -1 | cut -d' ' -f2- | sed 's/^/  instance: /'
radosgw-admin -c "$STACK_CONF" quota disable --quota-scope=bucket --bucket="$STACK_BUCKET" >/dev/null 2>&1
deploy/stack.sh clear

# cache: a finished video, played once, then both instances down.
head -c $((8 << 20)) /dev/urandom > "$T/small.bin"
"$CLIENT" --client "$STACK_BALANCER/files/" "$T/small.bin" 3 3>/dev/null >/dev/null 2>&1
id=$(grep -h "finished" "$STACK_DIR/log/tus1.log" "$STACK_DIR/log/tus2.log" | sort | tail -1 | awk '{print $4}')
curl -s -o /dev/null "$STACK_CACHE/videos/$id"
deploy/stack.sh stop tus1 tus2
page=$(curl -s -o /dev/null -w '%{http_code}' "$STACK_BALANCER/v/$id")
whole=$(curl -s "$STACK_CACHE/videos/$id" -w '' | sha256sum | cut -d' ' -f1)
range=$(curl -s -o /dev/null -D - -H "Range: bytes=4194304-4194403" "$STACK_CACHE/videos/$id" | tr -d '\r' |
        awk 'NR == 1 { s = $2 } /^X-Cache/ { c = $2 } END { print s, c }')
if [ "$whole" = "$(sha256sum "$T/small.bin" | cut -d' ' -f1)" ]; then
  say "cache: with both instances down the page answers $page, the cache serves the video whole (sha256 equal) and a range ($range)"
else
  say "cache: with both instances down the cache did not serve the video (page $page, range $range)"
fi

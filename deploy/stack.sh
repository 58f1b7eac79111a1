#!/usr/bin/env bash
# The share service on loopback: a one-node Ceph (one monitor, one memstore OSD) with radosgw as
# the object store, two tus instances (deploy/tus-node.js), nginx as the balancer in front of
# them and nginx as the cache in front of the bucket.
#   deploy/stack.sh up | status | down | env
# The stack lives in HOVREX_STACK_DIR (out/stack); its ports are a free block picked per folder,
# so two stacks (two worktrees) do not collide. Every process it starts is recorded in
# $DIR/pids and `down` ends exactly those.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DIR=${HOVREX_STACK_DIR:-$ROOT/out/stack}
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)
PEER=${HOVREX_STACK_PEER:-$ROOT/build/stack-peer}
CONF=$DIR/ceph/ceph.conf
BUCKET=hovrex-videos
# The memstore OSD's size, and the bucket's quota well under it (objects take more than their bytes).
STORE_BYTES=${HOVREX_STACK_STORE_BYTES:-3221225472}
QUOTA=${HOVREX_STACK_QUOTA_BYTES:-2147483648}
PACKAGES=(radosgw ceph-mon ceph-osd ceph-common nginx nodejs curl)

say() { printf '[stack] %s\n' "$*"; }
die() { say "$*"; exit 1; }

install_missing() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    [ "$p" = nodejs ] && command -v node >/dev/null 2>&1 && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || die "missing Debian packages (install them as root): ${missing[*]}"
    say "installing: ${missing[*]}"
    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"; } \
      >"$DIR/apt.log" 2>&1 || die "the Debian packages could not be installed: ${missing[*]} (see $DIR/apt.log)"
  fi
  command -v npm >/dev/null 2>&1 || die "npm is missing"
  if [ ! -d "$PEER/node_modules/@tus/s3-store" ] || [ ! -d "$PEER/node_modules/tus-js-client" ]; then
    say "installing @tus/server, @tus/s3-store and tus-js-client from npm into $PEER"
    mkdir -p "$PEER"
    timeout 300 npm install --prefix "$PEER" --no-audit --no-fund --loglevel=error \
      "@tus/server@^1" "@tus/s3-store@^1" "tus-js-client@^4" >/dev/null || die "npm could not install the tus packages"
  fi
}

# free PORT: nothing listens on it and it can be bound.
free_port() {
  node -e 'const s=require("net").createServer();s.once("error",()=>process.exit(1));
           s.listen({host:"127.0.0.1",port:+process.argv[1],exclusive:true},()=>s.close(()=>process.exit(0)))' "$1"
}

# Ports: MON2 MON1 RGW TUS1 TUS2 BAL CACHE (consecutive), kept in $DIR/ports while they stay free.
NAMES=(MON2 MON1 RGW TUS1 TUS2 BAL CACHE)
pick_ports() {
  if [ -f "$DIR/ports" ]; then
    # shellcheck disable=SC1091
    . "$DIR/ports"
    local ok=1 n
    for n in "${NAMES[@]}"; do free_port "${!n}" || ok=0; done
    [ $ok = 1 ] && return 0
  fi
  local sum base tries i ok
  sum=$(printf '%s' "$DIR" | cksum | cut -d' ' -f1)
  base=$((20000 + (sum % 900) * 10))
  for tries in $(seq 100); do
    ok=1
    for i in "${!NAMES[@]}"; do free_port $((base + i)) || { ok=0; break; }; done
    if [ $ok = 1 ]; then
      : > "$DIR/ports"
      for i in "${!NAMES[@]}"; do echo "${NAMES[$i]}=$((base + i))" >> "$DIR/ports"; done
      # shellcheck disable=SC1091
      . "$DIR/ports"
      return 0
    fi
    base=$(( (base - 20000 + 10) % 9000 + 20000 ))
  done
  die "no free block of ports on 127.0.0.1"
}

load_ports() {
  [ -f "$DIR/ports" ] || return 1
  # shellcheck disable=SC1091
  . "$DIR/ports"
}

# spawn NAME LOG CMD...: in a session of its own, its pid recorded.
spawn() {
  local name=$1 logf=$2; shift 2
  mkdir -p "$DIR/pids"
  setsid "$@" >>"$logf" 2>&1 < /dev/null &
  echo $! > "$DIR/pids/$name"
}

alive() { local f=$DIR/pids/$1; [ -f "$f" ] && kill -0 "$(cat "$f")" 2>/dev/null; }

# wait_for WHAT SECONDS CMD...: polls CMD until it succeeds, or fails saying WHAT.
# The bound is on the clock, not on tries: one try may itself wait (a ceph command on a monitor
# that is not there waits for its own time-out).
wait_for() {
  local what=$1 secs=$2; shift 2
  local until=$((SECONDS + secs))
  while [ $SECONDS -lt $until ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  die "$what did not come up in ${secs}s (logs: $DIR/log)"
}

ceph_() { timeout 20 ceph -c "$CONF" "$@"; }

write_ceph_conf() {
  local fsid=$1
  mkdir -p "$DIR/ceph/run" "$DIR/log"
  cat >"$CONF" <<CONF
[global]
fsid = $fsid
mon host = [v2:127.0.0.1:$MON2,v1:127.0.0.1:$MON1]
public addr = 127.0.0.1
ms bind ipv6 = false
auth cluster required = none
auth service required = none
auth client required = none
auth allow insecure global id reclaim = false
run dir = $DIR/ceph/run
admin socket = $DIR/ceph/run/\$name.asok
log file = $DIR/log/\$name.log
pid file = $DIR/ceph/run/\$name.pid
keyring = $DIR/ceph/keyring
mon data = $DIR/ceph/mon/\$cluster-\$id
osd data = $DIR/ceph/osd/\$cluster-\$id
osd objectstore = memstore
# memstore keeps its objects in memory and writes them to its folder only on a clean stop.
osd fast shutdown = false
memstore device bytes = $STORE_BYTES
osd pool default size = 1
osd pool default min size = 1
osd pool default pg num = 8
osd pool default pgp num = 8
osd pool default pg autoscale mode = off
osd crush chooseleaf type = 0
mon allow pool size one = true
mon allow pool delete = true
mon max pg per osd = 1000
mon warn on pool no redundancy = false
mon osd full ratio = 0.97
mon osd nearfull ratio = 0.90
mon osd backfillfull ratio = 0.95
mon data avail warn = 5
# A nearly full disk stops a monitor below this share free (5 % by default, which a large
# shared disk reaches long before it is short of room for a test stack).
mon data avail crit = 1
osd max object size = 134217728
[client.rgw.a]
# radosgw asks for secure monitor sessions by default, which no authentication cannot give.
ms mon client mode = crc secure
rgw frontends = beast endpoint=127.0.0.1:$RGW
rgw data = $DIR/ceph/rgw
rgw bucket quota ttl = 0
rgw user quota bucket sync interval = 0
rgw user quota sync interval = 0
CONF
}

start_ceph() {
  local first=0
  if [ ! -d "$DIR/ceph/mon/ceph-a" ]; then
    first=1
    rm -rf "$DIR/ceph"
    mkdir -p "$DIR/ceph/mon" "$DIR/ceph/osd/ceph-0" "$DIR/ceph/rgw"
    local fsid
    fsid=$(cat /proc/sys/kernel/random/uuid)
    echo "$fsid" > "$DIR/fsid"
    write_ceph_conf "$fsid"
    ceph-authtool --create-keyring "$DIR/ceph/keyring" --gen-key -n mon. --cap mon 'allow *' >/dev/null
    monmaptool --create --fsid "$fsid" --addv a "[v2:127.0.0.1:$MON2,v1:127.0.0.1:$MON1]" "$DIR/ceph/monmap" >/dev/null
    ceph-mon -c "$CONF" --mkfs -i a --monmap "$DIR/ceph/monmap" >>"$DIR/log/setup.log" 2>&1 ||
      die "the monitor could not be made (see $DIR/log/setup.log)"
  else
    write_ceph_conf "$(cat "$DIR/fsid")"
  fi
  if [ $first = 0 ] && ! alive mon; then
    # A monitor keeps the address it was made with: a new port block needs a new monmap.
    monmaptool --create --fsid "$(cat "$DIR/fsid")" --addv a "[v2:127.0.0.1:$MON2,v1:127.0.0.1:$MON1]" \
      --clobber "$DIR/ceph/monmap" >/dev/null
    ceph-mon -c "$CONF" -i a --inject-monmap "$DIR/ceph/monmap" >>"$DIR/log/setup.log" 2>&1 ||
      die "the monitor's address could not be set (see $DIR/log/setup.log)"
  fi
  alive mon || spawn mon "$DIR/log/mon.out" ceph-mon -f -c "$CONF" -i a
  wait_for "the Ceph monitor" 30 timeout 5 ceph -c "$CONF" mon stat
  if [ $first = 1 ]; then
    local uuid
    uuid=$(cat /proc/sys/kernel/random/uuid)
    ceph_ osd new "$uuid" 0 >/dev/null
    ceph-osd -c "$CONF" -i 0 --mkfs --osd-uuid "$uuid" >>"$DIR/log/setup.log" 2>&1 ||
      die "the OSD could not be made (see $DIR/log/setup.log)"
  fi
  alive osd || spawn osd "$DIR/log/osd.out" ceph-osd -f -c "$CONF" -i 0
  wait_for "the Ceph OSD" 60 sh -c "timeout 10 ceph -c '$CONF' osd dump | grep -q '^osd.0 up'"
  alive rgw || spawn rgw "$DIR/log/rgw.out" radosgw -f -c "$CONF" -n client.rgw.a
  wait_for "radosgw" 90 curl -sf -o /dev/null "http://127.0.0.1:$RGW/"
}

# The S3 user and its keys: made once, kept readable by the owner only.
make_user() {
  if [ ! -f "$DIR/s3-keys" ]; then
    # radosgw-admin makes the keys; they go from its answer to the keys file only (never to a
    # log or a command line).
    local user
    user=$(radosgw-admin -c "$CONF" user create --uid=hovrex --display-name="Hovrex share service" \
      2>>"$DIR/log/setup.log") || die "the S3 user could not be made (see $DIR/log/setup.log)"
    (umask 077; printf '%s' "$user" | node -e '
      const k = JSON.parse(require("fs").readFileSync(0, "utf8")).keys[0];
      process.stdout.write(`ACCESS=${k.access_key}\nSECRET=${k.secret_key}\n`);' > "$DIR/s3-keys") ||
      die "radosgw-admin gave no keys"
    # A full Ceph pauses writes, which a client sees as a hang; a quota under the store's size
    # is a clear refusal instead.
    radosgw-admin -c "$CONF" quota set --quota-scope=bucket --uid=hovrex --max-size="$QUOTA" >>"$DIR/log/setup.log" 2>&1 &&
      radosgw-admin -c "$CONF" quota enable --quota-scope=bucket --uid=hovrex >>"$DIR/log/setup.log" 2>&1 ||
      die "the bucket quota could not be set (see $DIR/log/setup.log)"
  fi
  # shellcheck disable=SC1091
  . "$DIR/s3-keys"
}

write_node_conf() {
  local name=$1 port=$2
  (umask 077; cat >"$DIR/$name.json" <<JSON
{"name": "$name", "port": $port, "cacheURL": "http://127.0.0.1:$CACHE", "userName": "Demo Player",
 "partSize": ${HOVREX_STACK_PART_BYTES:-8388608},
 "s3": {"endpoint": "http://127.0.0.1:$RGW", "bucket": "$BUCKET", "accessKeyId": "$ACCESS", "secretAccessKey": "$SECRET"}}
JSON
  )
}

start_node() {
  local name=$1 port=$2
  write_node_conf "$name" "$port"
  alive "$name" || spawn "$name" "$DIR/log/$name.log" node --no-warnings "$ROOT/deploy/tus-node.js" "$PEER" "$DIR/$name.json"
  wait_for "tus instance $name" 20 curl -sf -o /dev/null "http://127.0.0.1:$port/health"
}

# Started by root, nginx's workers run as nobody, and the folders they write are made theirs;
# where nobody cannot reach the stack's folder at all (a checkout under a private home), they
# stay root's.
nginx_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  if runuser -u nobody -- test -w "$DIR/nginx/cache/store" 2>/dev/null; then
    echo "user nobody nogroup;"
  else
    echo "user root root;"
  fi
}

# nginx_head NAME TEMP: what both nginx configurations open with, up to inside http {.
nginx_head() {
  cat <<NGINX
$(nginx_user)
daemon off;
worker_processes 2;
pid $DIR/nginx/$1.pid;
error_log $DIR/log/$1-error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $2/body;
  proxy_temp_path $2/proxy;
  fastcgi_temp_path $2/fastcgi;
  uwsgi_temp_path $2/uwsgi;
  scgi_temp_path $2/scgi;
NGINX
}

write_nginx_confs() {
  mkdir -p "$DIR/nginx/balancer" "$DIR/nginx/cache/store" "$DIR/nginx/cache/tmp"
  [ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$DIR/nginx/cache" "$DIR/nginx/balancer"
  cat >"$DIR/nginx/balancer.conf" <<NGINX
$(nginx_head balancer "$DIR/nginx/balancer")
  log_format stack '\$time_iso8601 \$request_method \$uri \$status \$upstream_addr \$request_time';
  # Every request of one upload goes to one instance, whose in-process lock then serves; a
  # creation (no id yet) goes anywhere. When that instance is down, the hash's next one takes it.
  map \$uri \$tus_key {
    ~^/files/(?<id>[0-9a-f]+)\$ \$id;
    default \$request_id;
  }
  upstream tus {
    hash \$tus_key consistent;
    server 127.0.0.1:$TUS1 max_fails=1 fail_timeout=10s;
    server 127.0.0.1:$TUS2 max_fails=1 fail_timeout=10s;
    keepalive 16;
  }
  server {
    listen 127.0.0.1:$BAL;
    access_log $DIR/log/balancer.log stack;
    client_max_body_size 0;
    client_header_timeout 10s;
    client_body_timeout 30s;
    proxy_request_buffering off;
    proxy_buffering off;
    proxy_http_version 1.1;
    proxy_set_header Connection "";
    proxy_set_header Host \$http_host;
    proxy_set_header X-Forwarded-Host \$http_host;
    proxy_set_header X-Forwarded-Proto \$scheme;
    proxy_connect_timeout 2s;
    proxy_read_timeout 60s;
    proxy_send_timeout 60s;
    proxy_next_upstream error timeout;
    location / { proxy_pass http://tus; }
  }
}
NGINX
  cat >"$DIR/nginx/cache.conf" <<NGINX
$(nginx_head cache "$DIR/nginx/cache/tmp")
  log_format cache '\$time_iso8601 \$request_method \$uri \$status cache=\$upstream_cache_status range="\$http_range" bytes=\$body_bytes_sent';
  proxy_cache_path $DIR/nginx/cache/store levels=1:2 keys_zone=videos:16m max_size=2g inactive=7d use_temp_path=off;
  server {
    listen 127.0.0.1:$CACHE;
    access_log $DIR/log/cache.log cache;
    # A browser revalidates with the date it was given; any date not older than the object is fresh.
    if_modified_since before;
    # A finished upload never changes: its bytes are cached under its id in 1 MiB slices, so a
    # seek fetches and keeps only the slices it needs. Uploads in progress have no object yet
    # (a multipart upload is one only once completed), and misses are not kept.
    location ~ "^/videos/([0-9a-f]{32})\$" {
      set \$object \$1;
      slice 1m;
      proxy_cache videos;
      proxy_cache_key \$object\$slice_range;
      proxy_set_header Range \$slice_range;
      proxy_set_header Host 127.0.0.1:$RGW;
      proxy_http_version 1.1;
      proxy_cache_valid 200 206 7d;
      proxy_cache_lock on;
      proxy_ignore_headers Cache-Control Expires Set-Cookie;
      proxy_hide_header x-amz-request-id;
      proxy_hide_header x-rgw-object-type;
      add_header X-Cache \$upstream_cache_status always;
      # Pages on another origin (the service's) may draw the picture, as a player's poster does.
      add_header Access-Control-Allow-Origin "*" always;
      add_header Cache-Control "public, max-age=31536000, immutable";
      proxy_pass http://127.0.0.1:$RGW/$BUCKET/\$object;
      limit_except GET { deny all; }
    }
    location / { return 404; }
  }
}
NGINX
}

start_nginx() {
  local name=$1
  nginx -t -q -c "$DIR/nginx/$name.conf" -p "$DIR/nginx" >>"$DIR/log/setup.log" 2>&1 ||
    die "the $name's nginx configuration is refused (see $DIR/log/setup.log)"
  alive "$name" || spawn "$name" "$DIR/log/$name-nginx.out" nginx -c "$DIR/nginx/$name.conf" -p "$DIR/nginx"
}

cmd_up() {
  local t0=$SECONDS
  install_missing
  if alive mon || alive tus1 || alive balancer; then
    load_ports || true
  else
    pick_ports
  fi
  start_ceph
  make_user
  write_node_conf tus1 "$TUS1"
  node --no-warnings "$ROOT/deploy/make-bucket.js" "$PEER" "$DIR/tus1.json" || die "the bucket could not be made"
  start_node tus1 "$TUS1"
  start_node tus2 "$TUS2"
  write_nginx_confs
  start_nginx balancer
  start_nginx cache
  wait_for "the balancer" 10 curl -sf -o /dev/null "http://127.0.0.1:$BAL/health"
  wait_for "the cache" 10 sh -c "curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:$CACHE/ | grep -q 404"
  say "up in $((SECONDS - t0))s"
  cmd_status
}

cmd_status() {
  load_ports || { say "no stack in $DIR"; return 1; }
  local n all=1 pid
  for n in mon osd rgw tus1 tus2 balancer cache; do
    if alive "$n"; then pid=$(cat "$DIR/pids/$n"); printf '  %-9s running (pid %s)\n' "$n" "$pid"
    else printf '  %-9s stopped\n' "$n"; all=0; fi
  done
  echo "  object store  http://127.0.0.1:$RGW/ (bucket $BUCKET)"
  echo "  instances     http://127.0.0.1:$TUS1/files/  http://127.0.0.1:$TUS2/files/"
  echo "  cache         http://127.0.0.1:$CACHE/videos/<id>"
  echo "  upload URL    http://127.0.0.1:$BAL/files/   (./hovrex demo --server http://127.0.0.1:$BAL/files/)"
  [ $all = 1 ]
}

# stop NAME: TERM, up to 60 s to go (the OSD writes its objects out), then KILL; every child of
# its session with it.
stop() {
  local f=$DIR/pids/$1 pid i
  [ -f "$f" ] || return 0
  pid=$(cat "$f")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
  fi
  rm -f "$f"
}

cmd_down() {
  local n
  for n in cache balancer tus2 tus1 rgw osd mon; do stop "$n"; done
  say "down"
}

# clear: every object and unfinished upload of the bucket deleted, and their space freed at once.
cmd_clear() {
  load_ports || die "no stack in $DIR"
  node --no-warnings "$ROOT/deploy/make-bucket.js" "$PEER" "$DIR/tus1.json" clear || die "the bucket could not be emptied"
  # Deleted objects' data goes at the next garbage collection, hours away by default: now.
  radosgw-admin -c "$CONF" gc process --include-all >>"$DIR/log/setup.log" 2>&1 ||
    die "the deleted objects could not be collected (see $DIR/log/setup.log)"
}

# env: the stack's addresses as shell assignments, for tests and benches (the keys' file, whose
# ACCESS and SECRET sign requests to the bucket, by name only).
cmd_env() {
  load_ports || die "no stack in $DIR"
  cat <<ENV
STACK_DIR=$DIR
STACK_CONF=$CONF
STACK_BUCKET=$BUCKET
STACK_RGW=http://127.0.0.1:$RGW
STACK_TUS1=http://127.0.0.1:$TUS1
STACK_TUS2=http://127.0.0.1:$TUS2
STACK_BALANCER=http://127.0.0.1:$BAL
STACK_CACHE=http://127.0.0.1:$CACHE
STACK_KEYS=$DIR/s3-keys
ENV
}

case ${1:-} in
  up) cmd_up ;;
  status) cmd_status ;;
  down) cmd_down ;;
  env) cmd_env ;;
  clear) cmd_clear ;;
  restart) shift; for n in "$@"; do stop "$n"; done; cmd_up ;;
  stop) shift; for n in "$@"; do stop "$n"; done ;;
  *) echo "usage: deploy/stack.sh up | status | down | env | clear | stop NAME... | restart NAME..."; exit 2 ;;
esac

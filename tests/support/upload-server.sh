# Sourced by the package and GL example checks.
# start_server SERVER DIR: runs the upload server storing into DIR until the script ends; sets
# server_pid and endpoint (its tus creation URL), once it says it is listening.
start_server() {
  "$1" --dir "$2" 0 >"$2.out" 2>&1 &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true' EXIT
  # Bounded by the clock, not by tries: on a loaded machine a start can take seconds.
  local deadline=$((SECONDS + 60))
  until grep -q "upload server at" "$2.out"; do
    kill -0 "$server_pid" 2>/dev/null || { cat "$2.out"; echo "the upload server ended at its start"; exit 1; }
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.05
  done
  endpoint=$(sed -n 's/.*upload server at \([^ ]*\) .*/\1/p' "$2.out")
  [ -n "$endpoint" ] || { cat "$2.out"; echo "the upload server did not start within 60 s"; exit 1; }
}

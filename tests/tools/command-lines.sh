#!/usr/bin/env bash
# The programs' command lines, one case a row: exit code, and which stream speaks. --version and
# --help answer 0 on stdout, each program with its own help; a usage error answers 2 on stderr
# with nothing on stdout.
# usage: command-lines.sh SOURCE_DIR DEMO SERVER
set -uo pipefail
source_dir=$1 demo=$2 server=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/hovrex-cli-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# case EXIT STREAM PATTERN -- COMMAND...: STREAM (out or err) holds PATTERN, the other is empty
# for a usage error (err) and need not be for an answer (out).
case_() {
  local want=$1 stream=$2 pattern=$3
  shift 4
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  local text
  text=$(cat "$work/$stream")
  if [ "$got" != "$want" ]; then
    echo "FAIL: $* exited $got, not $want"; failed=1
  elif ! grep -q -- "$pattern" <<<"$text"; then
    echo "FAIL: $* said on std$stream: $(head -c 300 <<<"$text") (wanted: $pattern)"; failed=1
  elif [ "$stream" = err ] && [ -s "$work/out" ]; then
    echo "FAIL: $* wrote its error to stdout: $(head -c 300 "$work/out")"; failed=1
  fi
}

case_ 0 out '^hovrex-demo [0-9]'     -- "$demo" --version
case_ 0 out 'Usage: hovrex-demo'     -- "$demo" --help
case_ 2 err 'bogus'                  -- "$demo" --bogus
case_ 0 out '^hovrex-server [0-9]'   -- "$server" --version
case_ 0 out 'Usage: hovrex-server'   -- "$server" --help
case_ 2 err 'bogus'                  -- "$server" --bogus
case_ 0 out '^hovrex [0-9]'          -- "$source_dir/hovrex" --version
case_ 0 out 'usage: ./hovrex'        -- "$source_dir/hovrex" --help
case_ 2 err 'usage: ./hovrex'        -- "$source_dir/hovrex"
case_ 2 err 'unknown command'        -- "$source_dir/hovrex" bogus
case_ 2 err 'unknown option --bogus' -- "$source_dir/hovrex" test --bogus
case_ 0 out 'usage: ./hovrex'        -- "$source_dir/hovrex" test --help
case_ 0 out 'usage: ./hovrex fuzz'   -- "$source_dir/hovrex" fuzz --help
case_ 2 err 'unknown argument'       -- "$source_dir/hovrex" fuzz --bogus
# Each program's help is its own.
"$server" --help | grep -q 'hovrex-demo' && { echo "FAIL: the server's help speaks of the demo"; failed=1; }
exit $failed

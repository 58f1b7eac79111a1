#!/usr/bin/env bash
# Keeps the code in docs/HOSTING.md the example's own code. Each code block there follows a line
#   <!-- snippet: examples/minimal-host/FILE#NAME -->
# and must equal, line for line, the region of FILE between the lines carrying [hosting:NAME]
# and [/hosting:NAME] (common indentation removed). A cpp or cmake block without such a line
# fails the check, so no code in the guide goes unverified.
#
#   hosting-snippets.sh            check (exit 1 on the first difference, with what to fix)
#   hosting-snippets.sh --update   rewrite the guide's blocks from the example
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
doc=$root/docs/HOSTING.md
update=${1:-}

# region FILE NAME: the marked lines, dedented; fails when the markers are missing.
region() {
  awk -v name="$2" '
    index($0, "[/hosting:" name "]") { on = 0; done = 1 }
    on { lines[n++] = $0 }
    index($0, "[hosting:" name "]") { on = 1 }
    END {
      if (!done || n == 0) exit 3
      min = -1
      for (i = 0; i < n; i++) {
        if (lines[i] ~ /^[ \t]*$/) continue
        match(lines[i], /^ */)
        if (min < 0 || RLENGTH < min) min = RLENGTH
      }
      for (i = 0; i < n; i++) print substr(lines[i], min + 1)
    }' "$1"
}

out=$(mktemp)
trap 'rm -f "$out" "$out.block"' EXIT
status=0
line=0
pending=""
in_block=0
while IFS= read -r text || [ -n "$text" ]; do
  line=$((line + 1))
  if [ $in_block = 1 ]; then
    if [ "$text" = '```' ]; then
      in_block=0
      expected=""
      if [ -n "$pending" ]; then
        file=${pending%%#*} name=${pending#*#}
        if ! expected=$(region "$root/$file" "$name"); then
          echo "HOSTING.md:$line: no region [hosting:$name] in $file"; status=1
        elif [ "$expected" != "$(cat "$out.block")" ]; then
          echo "HOSTING.md:$line: the block differs from $file [hosting:$name]; run $0 --update"
          diff <(echo "$expected") "$out.block" || true
          status=1
        fi
        if [ -n "$expected" ] && [ "$update" = --update ]; then echo "$expected" >>"$out"
        else cat "$out.block" >>"$out"; fi
      else
        cat "$out.block" >>"$out"
      fi
      pending=""
      echo "$text" >>"$out"
    else
      echo "$text" >>"$out.block"
    fi
    continue
  fi
  echo "$text" >>"$out"
  if [[ $text =~ ^\<!--\ snippet:\ ([^ ]+)\ --\>$ ]]; then
    pending=${BASH_REMATCH[1]}
  elif [[ $text =~ ^\`\`\`(cpp|cmake)$ ]]; then
    [ -n "$pending" ] || { echo "HOSTING.md:$line: a ${BASH_REMATCH[1]} block without a snippet line"; status=1; }
    in_block=1; : >"$out.block"
  elif [[ $text =~ ^\`\`\` ]]; then
    pending=""
  fi
done <"$doc"

if [ "$update" = --update ]; then
  cp "$out" "$doc"
  echo "updated $doc"
  exit 0
fi
exit $status

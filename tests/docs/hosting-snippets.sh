#!/usr/bin/env bash
# Every code block of docs/HOSTING.md compiles as it stands: each ```cpp block becomes a file of
# its own, compiled with -Wall -Wextra -Wpedantic -Werror (as the headers check) against the installed package; the one
# ```cmake block is the project that builds them, all linked into its program (so what they call
# exists). Other blocks (shell lines, output) are prose.
#
#   hosting-snippets.sh STAGE WORK    STAGE: an installed package's prefix; WORK: a scratch folder
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
doc=$root/docs/HOSTING.md
stage=$1 work=$2
src=$work/src
rm -rf "$work" && mkdir -p "$src"

awk -v dir="$src" '
  /^```cpp$/ { n++; file = sprintf("%s/snippet-%02d.cpp", dir, n); next }
  /^```cmake$/ { c++; file = dir "/guide.cmake"; next }
  /^```/ { if (file) close(file); file = ""; next }
  file { print > file }
  END { printf "%d cpp, %d cmake\n", n, c }' "$doc" >"$work/counts"
read -r cpp _ cmake _ <"$work/counts"
echo "HOSTING.md: $cpp cpp blocks, $cmake cmake block"
[ "$cpp" -gt 0 ] || { echo "no cpp blocks in $doc"; exit 1; }
[ "$cmake" -eq 1 ] || { echo "HOSTING.md must have exactly one cmake block (the game's project)"; exit 1; }

# The seam table names every operation of host::HostServices.
ops=$(sed -n 's/^ *virtual [^~(]*[ *&]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$root/host/HostServices.h")
[ "$(wc -w <<<"$ops")" -gt 0 ] || { echo "no operations found in host/HostServices.h"; exit 1; }
missing=
for op in $ops; do grep -q "^| .*\`$op(" "$doc" || missing="$missing $op"; done
[ -z "$missing" ] || { echo "HOSTING.md's seam table leaves out:$missing"; exit 1; }
echo "HOSTING.md: the seam table lists all $(wc -w <<<"$ops") operations of host::HostServices"

cat >"$src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(HostingSnippets LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
include(${CMAKE_CURRENT_SOURCE_DIR}/guide.cmake)
file(GLOB snippets ${CMAKE_CURRENT_SOURCE_DIR}/snippet-*.cpp)
target_sources(game PRIVATE ${snippets})
set_target_properties(game PROPERTIES NO_SYSTEM_FROM_IMPORTED ON)
target_compile_options(game PRIVATE -Wall -Wextra -Wpedantic -Werror)
CMAKE
echo 'int main() { return 0; }' >"$src/main.cpp"

cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$stage" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
if ! cmake --build "$work/build" -j "${HOVREX_JOBS:-4}" >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "a HOSTING.md block does not compile; the files are in $src (snippet-NN.cpp is the NN-th cpp block)"
  exit 1
fi
"$work/build/game"
echo "HOSTING.md: every block compiles and links"

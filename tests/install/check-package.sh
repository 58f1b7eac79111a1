#!/usr/bin/env bash
# The installed package is whole: stage an install of this build, compile every installed header
# alone with g++ and clang++, link a program through pkg-config, then build the minimal-host
# example against the package and run it headless on a clip.
#
#   check-package.sh stage|headers BUILD_DIR
#   check-package.sh example BUILD_DIR CLIP [SANITIZE]
#   check-package.sh components BUILD_DIR [SANITIZE]
#   check-package.sh consumer BUILD_DIR SERVER [SANITIZE]
set -euo pipefail
what=$1 build=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$build/install-check
stage=$work/stage
jobs=${HOVREX_JOBS:-4}

# sanitize_flags SANITIZE: the compiler flags a consumer of an instrumented build needs.
sanitize_flags() {
  case ${1:-} in
    address) echo "-fsanitize=address,undefined -fno-sanitize-recover=undefined" ;;
    thread) echo "-fsanitize=thread" ;;
  esac
}

# shellcheck source=../support/upload-server.sh
source "$root/tests/support/upload-server.sh"

stop_server() {
  kill "$server_pid"
  wait "$server_pid" || true
  trap - EXIT
}

configure() {  # configure SRC DIR [cmake args...]
  local src=$1 dir=$2; shift 2
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$stage" "$@" >"$dir.log" 2>&1 ||
    { cat "$dir.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
}

case $what in
  stage)
    rm -rf "$stage"
    cmake --install "$build" --prefix "$stage" >/dev/null
    ;;
  headers)
    for cxx in g++ clang++; do
      rm -rf "$work/headers-$cxx"
      configure "$root/tests/install/headers" "$work/headers-$cxx" -DCMAKE_CXX_COMPILER="$cxx"
    done
    # pkg-config users get the same archives and flags.
    cat >"$work/pc.cpp" <<'CPP'
#include "cloud/HovrexCloud.h"
#include "editor/HovrexEdit.h"
#include "platform/foundation/Version.h"
#include "sdk/player/VideoPlayer.h"
#include <string>
int main() {
    const bool player = sdk::VideoPlayer::create({0, 0, 16, 9}) != nullptr;
    const bool version = std::string(fnd::hovrexVersion()) == HOVREX_VERSION_STRING;
    return HovrexEdit::classObject() && HovrexCloud::classObject() && player && version ? 0 : 1;
}
CPP
    PKG_CONFIG_PATH=$(dirname "$(find "$stage" -name hovrex-edit.pc)")
    export PKG_CONFIG_PATH
    # shellcheck disable=SC2046
    g++ -std=c++20 "$work/pc.cpp" -o "$work/pc" $(pkg-config --cflags --libs hovrex-edit hovrex-cloud hovrex-player)
    "$work/pc"
    ;;
  example)
    clip=$3 sanitize=${4:-}
    flags=()
    case $sanitize in
      address) flags=(-DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
                      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined") ;;
      thread) flags=(-DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread) ;;
    esac
    rm -rf "$work/example"
    # The tree was configured for one prefix and staged into another: the example must find the
    # resources where they are, with nothing in the environment pointing there.
    configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
    [ "$configured" != "$stage" ] || { echo "the stage is the configured prefix: this checks nothing"; exit 1; }
    [ ! -e "$configured/share/hovrex/resources" ] || echo "note: $configured has resources installed too"
    # Built against a prefix of its own, so that moving that prefix takes away every folder the
    # binary knew at build time.
    built=$work/example-prefix moved=$work/example-prefix-moved
    rm -rf "$built" "$moved" && cp -al "$stage" "$built"
    configure "$root/examples/minimal-host" "$work/example" -DCMAKE_PREFIX_PATH="$built" "${flags[@]}"
    version=$(sed -n 's/^project(Hovrex VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
    grep -qx "minimal-host $version (headers $version)" <<<"$("$work/example/minimal-host" --version)"
    # press_ok BINARY TAG: in both languages the example finds the controls by their localised
    # labels and presses the table's text for OK, not its key, with nothing in the environment
    # pointing at the resources and nothing said about missing ones.
    press_ok() {
      local bin=$1 tag=$2 lang ok shots store out
      for lang in C.UTF-8:OK zh_CN.UTF-8:完成; do
        ok=${lang#*:} lang=${lang%%:*}
        shots=$work/example-shots-$tag-$lang store=$work/example-store-$tag-$lang
        rm -rf "$shots" "$store" && mkdir -p "$shots"
        out=$(env -u HOVREX_RESOURCES LANG=$lang LANGUAGE= LC_ALL= \
              "$bin" --clip "$clip" --store "$store" --screenshots "$shots" 2>"$shots/stderr.txt")
        echo "$tag $lang: $out"
        cat "$shots/stderr.txt"
        if grep -E "no (string table|image bundle)" "$shots/stderr.txt"; then exit 1; fi
        grep -qx "minimal-host: pressed \"$ok\"" <<<"$out"
        grep -qx "minimal-host: editor result 0, trim 5.00 s to 30.00 s of 30.00 s" <<<"$out"
        grep -qx "minimal-host: share screen closed" <<<"$out"
        grep -q "^minimal-host: edited clip $store/" <<<"$out"
        for png in editor trimmed share; do [ -s "$shots/$png.png" ] || { echo "no $png.png"; exit 1; }; done
      done
    }
    press_ok "$work/example/minimal-host" build-folder
    # Installed into that prefix, which then moves as a whole: the binary finds the resources
    # beside itself (<bin>/../share/hovrex/resources).
    mkdir -p "$built/bin" && cp "$work/example/minimal-host" "$built/bin/"
    mv "$built" "$moved"
    press_ok "$moved/bin/minimal-host" moved-prefix
    # Shipped as a game folder: the program with the prefix's share/ beside it.
    rm -rf "$work/example-game" && mkdir -p "$work/example-game"
    cp "$moved/bin/minimal-host" "$work/example-game/" && cp -al "$moved/share" "$work/example-game/share"
    press_ok "$work/example-game/minimal-host" game-folder
    # A game that draws itself records with the default host, edits its recording and uploads the
    # edited clip to a server started here: the server stores exactly the edited clip's bytes.
    server=${HOVREX_SERVER:-$build/programs/server/hovrex-server}
    args=(--record --store "$work/example-store")
    rm -rf "$work/example-store" "$work/example-server"
    if [ -x "$server" ]; then
      start_server "$server" "$work/example-server"
      args+=(--server "$endpoint")
    else
      echo "note: no $server (programs not built); the example runs without uploading"
    fi
    out=$(HOVREX_RESOURCES=$stage/share/hovrex/resources "$work/example/minimal-host" "${args[@]}")
    echo "$out"
    grep -qE "^minimal-host: recorded 6\.00 s into $work/example-store/clips/game-.*\.mp4$" <<<"$out"
    grep -qx "minimal-host: editor result 0, trim 2.00 s to 6.00 s of 6.00 s" <<<"$out"
    grep -qx "minimal-host: share screen closed" <<<"$out"
    edited=$(sed -n 's/^minimal-host: edited clip //p' <<<"$out")
    [ -s "$edited" ] || { echo "no edited clip"; exit 1; }
    if [ -x "$server" ]; then
      id=$(sed -n 's/^minimal-host: uploaded //p' <<<"$out")
      [ -n "$id" ] || { echo "nothing was uploaded"; exit 1; }
      cmp "$work/example-server/$id.bin" "$edited"
      echo "example: the server holds the edited clip ($(stat -c %s "$edited") bytes)"
      stop_server
    fi
    ;;
  components)
    # find_package names a missing component, and accepts the ones there are.
    rm -rf "$work/components-ok" "$work/components-missing"
    mkdir -p "$work/components-ok" "$work/components-missing"
    cmake -S "$root/tests/install/components" -B "$work/components-ok" -DCMAKE_PREFIX_PATH="$stage" \
          -DWANTED="Edit;Cloud;Player;Host;Media;Render;UI;Foundation;Mp4;Capture;Store;Export;Upload;Social;Share;Kit" \
          >"$work/components-ok.log" 2>&1 ||
      { cat "$work/components-ok.log"; exit 1; }
    if cmake -S "$root/tests/install/components" -B "$work/components-missing" -DCMAKE_PREFIX_PATH="$stage" \
         -DWANTED="Edit;Nonesuch" >"$work/components-missing.log" 2>&1; then
      echo "a missing component was accepted"; exit 1
    fi
    grep -q 'no component Nonesuch' "$work/components-missing.log" || { cat "$work/components-missing.log"; exit 1; }
    echo "components: accepted all sixteen, named the missing one"
    # Without SDL2 only the components over it are missing: Edit still comes, Kit is named with
    # the module it lacks.
    nosdl=$work/components-nosdl
    rm -rf "$nosdl" && mkdir -p "$nosdl/pc"
    IFS=: read -r -a pcdirs <<<"$(pkg-config --variable pc_path pkg-config)"
    for d in "${pcdirs[@]}"; do
      [ -d "$d" ] && find "$d" -maxdepth 1 -name '*.pc' ! -name 'sdl2.pc' -exec ln -sf {} "$nosdl/pc/" \;
    done
    PKG_CONFIG_LIBDIR=$nosdl/pc cmake -S "$root/tests/install/components" -B "$nosdl/edit" -DCMAKE_PREFIX_PATH="$stage" \
          -DWANTED="Edit;Cloud;Store;Upload" >"$nosdl/edit.log" 2>&1 || { cat "$nosdl/edit.log"; exit 1; }
    if PKG_CONFIG_LIBDIR=$nosdl/pc cmake -S "$root/tests/install/components" -B "$nosdl/kit" -DCMAKE_PREFIX_PATH="$stage" \
         -DWANTED="Edit;Kit" >"$nosdl/kit.log" 2>&1; then
      echo "Kit was found without SDL2"; exit 1
    fi
    grep -q 'Kit needs the pkg-config modules: sdl2' "$nosdl/kit.log" || { cat "$nosdl/kit.log"; exit 1; }
    echo "components: without SDL2, Edit, Cloud, Store and Upload still come and Kit names sdl2"
    # Each component links alone, through the package and through its .pc file.
    rm -rf "$work/link"
    san=$(sanitize_flags "${3:-}")
    cmake -S "$root/tests/install/link" -B "$work/link" -G Ninja -DCMAKE_PREFIX_PATH="$stage" \
          -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san" >"$work/link.log" 2>&1 ||
      { cat "$work/link.log"; exit 1; }
    failed=()
    for component in $(sed -n 's/^set(Hovrex_COMPONENTS \(.*\))$/\1/p' "$stage"/lib*/cmake/Hovrex/HovrexConfig.cmake | tr ';' ' '); do
      cmake --build "$work/link" --target "link_$component" >"$work/link-$component.log" 2>&1 ||
        { cat "$work/link-$component.log"; failed+=("$component (CMake)"); }
    done
    pcdir=$(dirname "$(find "$stage" -name hovrex-kit.pc)")
    echo 'int main() { return 0; }' >"$work/link/main.cpp"
    g++ -c "$work/link/main.cpp" -o "$work/link/main.o"
    for pc in "$pcdir"/hovrex-*.pc; do
      name=$(basename "$pc" .pc)
      lib=$(sed -n 's/^Libs: -L${libdir} -l\([^ ]*\).*/\1/p' "$pc")
      # shellcheck disable=SC2046
      # shellcheck disable=SC2086
      PKG_CONFIG_PATH=$pcdir g++ $san "$work/link/main.o" -o "$work/link/$name" \
        -Wl,--whole-archive "$(dirname "$pcdir")/lib$lib.a" -Wl,--no-whole-archive \
        $(PKG_CONFIG_PATH=$pcdir pkg-config --libs "$name") 2>"$work/link/$name.log" ||
        { cat "$work/link/$name.log"; failed+=("$name (pkg-config)"); }
    done
    if [ ${#failed[@]} -gt 0 ]; then echo "these do not link on their own: ${failed[*]}"; exit 1; fi
    echo "components: each of $(ls "$pcdir"/hovrex-*.pc | wc -l) links on its own"
    ;;
  consumer)
    # A game built outside the tree, through the CMake package and through pkg-config (both with
    # -Werror), records, edits and uploads with the default host to a server started here; the
    # server then holds exactly the edited clip's bytes.
    server=$3 san=$(sanitize_flags "${4:-}")
    rm -rf "$work/consumer" "$work/consumer-pc" "$work/consumer-server"
    configure "$root/tests/install/consumer" "$work/consumer" -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san"
    mkdir -p "$work/consumer-pc"
    PKG_CONFIG_PATH=$(dirname "$(find "$stage" -name hovrex-kit.pc)")
    export PKG_CONFIG_PATH
    # shellcheck disable=SC2046,SC2086
    g++ -std=c++20 -Wall -Wextra -Wpedantic -Werror $san "$root/tests/install/consumer/consumer.cpp" \
        -o "$work/consumer-pc/consumer" $(pkg-config --cflags --libs hovrex-edit hovrex-kit)
    start_server "$server" "$work/consumer-server"
    resources=$stage/share/hovrex/resources
    for built in consumer consumer-pc; do
      out=$("$work/$built/consumer" "$endpoint" "$work/$built/store" "$resources")
      echo "$built: $out"
      seconds=$(sed -n 's/^consumer: recorded \([0-9.]*\) s into .*/\1/p' <<<"$out")
      awk -v s="$seconds" 'BEGIN { exit !(s >= 4.9 && s <= 5.1) }' || { echo "$built: recorded ${seconds:-nothing}, not 5 s"; exit 1; }
      read -r id edited < <(sed -n 's/^consumer: uploaded //p' <<<"$out")
      [ -n "$id" ] && [ -s "$edited" ] || { echo "$built: nothing was uploaded"; exit 1; }
      cmp "$work/consumer-server/$id.bin" "$edited"
      # The tone went in with the pictures.
      [ "$(ffprobe -v error -select_streams a -show_entries stream=codec_type -of csv=p=0 "$edited")" = audio ] ||
        { echo "$built: the edited clip has no sound"; exit 1; }
      cmp -s "$edited" "$(sed -n 's/^consumer: recorded .* into //p' <<<"$out")" &&
        { echo "$built: the edited clip is the recording itself"; exit 1; }
      echo "$built: the server holds the edited clip ($(stat -c %s "$edited") bytes)"
    done
    stop_server
    ;;
  *) echo "usage: check-package.sh stage|headers|components BUILD_DIR | example BUILD_DIR CLIP [SANITIZE] | consumer BUILD_DIR SERVER"; exit 2 ;;
esac

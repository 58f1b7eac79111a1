#!/usr/bin/env bash
# The installed package is whole: stage an install of this build, compile every installed header
# alone with g++ and clang++, link a program through pkg-config, then build the minimal-host
# example against the package and run it headless on a clip.
#
#   check-package.sh stage|headers BUILD_DIR
#   check-package.sh example BUILD_DIR CLIP [SANITIZE]
#   check-package.sh components BUILD_DIR
set -euo pipefail
what=$1 build=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$build/install-check
stage=$work/stage
jobs=${HOVREX_JOBS:-4}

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
      local bin=$1 tag=$2 lang ok shots out
      for lang in C.UTF-8:OK zh_CN.UTF-8:完成; do
        ok=${lang#*:} lang=${lang%%:*}
        shots=$work/example-shots-$tag-$lang
        rm -rf "$shots" && mkdir -p "$shots"
        out=$(env -u HOVREX_RESOURCES LANG=$lang LANGUAGE= LC_ALL= \
              "$bin" --clip "$clip" --screenshots "$shots" 2>"$shots/stderr.txt")
        echo "$tag $lang: $out"
        cat "$shots/stderr.txt"
        if grep -E "no (string table|image bundle)" "$shots/stderr.txt"; then exit 1; fi
        grep -qx "minimal-host: pressed \"$ok\"" <<<"$out"
        grep -qx "minimal-host: editor result 0, trim 5.00 s to 30.00 s of 30.00 s" <<<"$out"
        grep -qx "minimal-host: share screen closed" <<<"$out"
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
    # A game that draws itself records through the host and edits its own recording.
    out=$(HOVREX_RESOURCES=$stage/share/hovrex/resources "$work/example/minimal-host" --record "$work/drawn.mp4")
    echo "$out"
    grep -qx "minimal-host: recorded 6.00 s into $work/drawn.mp4" <<<"$out"
    grep -qx "minimal-host: editor result 0, trim 2.00 s to 6.00 s of 6.00 s" <<<"$out"
    ;;
  components)
    # find_package names a missing component, and accepts the ones there are.
    rm -rf "$work/components-ok" "$work/components-missing"
    mkdir -p "$work/components-ok" "$work/components-missing"
    cmake -S "$root/tests/install/components" -B "$work/components-ok" -DCMAKE_PREFIX_PATH="$stage" \
          -DWANTED="Edit;Cloud;Player;Host;Media;Render;UI;Foundation" >"$work/components-ok.log" 2>&1 ||
      { cat "$work/components-ok.log"; exit 1; }
    if cmake -S "$root/tests/install/components" -B "$work/components-missing" -DCMAKE_PREFIX_PATH="$stage" \
         -DWANTED="Edit;Nonesuch" >"$work/components-missing.log" 2>&1; then
      echo "a missing component was accepted"; exit 1
    fi
    grep -q 'no component Nonesuch' "$work/components-missing.log" || { cat "$work/components-missing.log"; exit 1; }
    echo "components: accepted the eight, named the missing one"
    ;;
  *) echo "usage: check-package.sh stage|headers|components BUILD_DIR | example BUILD_DIR CLIP [SANITIZE]"; exit 2 ;;
esac

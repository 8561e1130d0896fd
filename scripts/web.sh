#!/usr/bin/env bash
# The web build, with Debian's emscripten (scripts/bootstrap.sh web).
#
# usage: scripts/web.sh page|tests|browser-tests [build-folder]
#   page           the page in the folder (build-web): orvan.html and orvan.js, the program
#                  built twice (orvan-threads.* with threads, orvan-single.* without), its
#                  data files and the favicon, taken from the native build ($HOST_BUILD,
#                  build), which the native asset generator and icon painter fill
#   tests          the rasteriser's and the vector code's tests of both builds, under node
#   browser-tests  the page in Debian's Chromium (platform/web/tests/), after `page`
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:?usage: scripts/web.sh page|tests|browser-tests [build-folder]}
out=${2:-build-web}
host=${HOST_BUILD:-build}
jobs=${JOBS:-$(nproc)}

# emcc's JavaScript optimiser needs acorn, which Debian keeps with its Node.js modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# The programs run under node by plain node: node 20 has WebAssembly threads (emcmake's
# runner adds --experimental-wasm-threads, which node 20 refuses), and its fetch takes the
# wasm file's path for an address, which emscripten 3.1.6's loader does not expect.
runner="$(command -v node);--no-experimental-fetch"

configure() {  # folder threads(ON/OFF)
    emcmake cmake -S . -B "$out/$1" -DCMAKE_BUILD_TYPE=Release -DORVAN_WEB_THREADS="$2" \
        -DORVAN_HOST_BUILD="$PWD/$host" "-DCMAKE_CROSSCOMPILING_EMULATOR=$runner" >/dev/null
}

case $what in
    page)
        cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$host" -j "$jobs" --target orvan orvan_data orvan_icons
        for build in single:OFF threads:ON; do
            configure "${build%%:*}" "${build##*:}"
            cmake --build "$out/${build%%:*}" -j "$jobs" --target orvan_web
            cp "$out/${build%%:*}"/orvan-"${build%%:*}".* "$out/"
        done
        cp platform/web/page/orvan.html platform/web/page/orvan.js "$out/"
        cp "$host/icons/hicolor/48x48/apps/orvan.png" "$out/favicon.png"
        "$host/orvan" --help > "$out/keys.txt"  # the page's key list
        echo "web: the page is $out/orvan.html (make serve-web serves it)"
        ;;
    tests)
        for build in single:OFF threads:ON; do
            configure "${build%%:*}" "${build##*:}"
            cmake --build "$out/${build%%:*}" -j "$jobs" --target tessra_tests math_tests
            for module in tessra math; do
                ctest --test-dir "$out/${build%%:*}/$module" --output-on-failure -j "$jobs" --timeout 300
            done
        done
        ;;
    browser-tests)
        chromium=${CHROMIUM:-$(command -v chromium || true)}
        if [ -z "$chromium" ]; then
            echo "web: no chromium on PATH (scripts/bootstrap.sh browser installs it)" >&2
            exit 1
        fi
        if ! command -v npm >/dev/null; then
            echo "web: npm is missing, which fetches playwright-core to drive Chromium" \
                 "(scripts/bootstrap.sh browser installs Debian's)" >&2
            exit 1
        fi
        if ! (cd platform/web/tests && npm ci --no-audit --no-fund --silent); then
            echo "web: npm could not install playwright-core into platform/web/tests/" \
                 "(is the npm registry reachable?)" >&2
            exit 1
        fi
        CHROMIUM="$chromium" ORVAN_WEB_BUILD="$PWD/$out" ORVAN_NATIVE="$PWD/$host/orvan" \
            node --test platform/web/tests/
        ;;
    *)
        echo "web: unknown step '$what' (page, tests or browser-tests)" >&2
        exit 2
        ;;
esac

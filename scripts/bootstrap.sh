#!/usr/bin/env bash
# Installs the Debian packages that a task needs, when they are missing: as root directly,
# else through sudo when it needs no password; otherwise prints the exact command to run
# and stops.
#
# usage: scripts/bootstrap.sh GROUP...
#   run     building and running Orvan (the Makefile's run and install)
#   test    run, and the tests and benchmarks (test, build, bench, asan, test-arm64)
#   fuzz    run, and the fuzzer (clang with its sanitizer and libFuzzer runtime)
#   format  the formatter
#   web     run, and Debian's emscripten (make web, make serve-web, make test-web)
#   browser Debian's Chromium, in which the page's tests run (make test runs them when
#           chromium is on the PATH), and Debian's npm, which fetches playwright-core to
#           drive it, unless an npm is on the PATH already (a Node.js from elsewhere brings
#           its own, which Debian's would conflict with)
#   all     every group
set -euo pipefail

run=(cmake make g++ pkg-config libsdl2-dev libx11-dev libpng-dev libavcodec-dev libavformat-dev
     libswscale-dev)
test=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool python3 python3-pil
      desktop-file-utils googletest g++-aarch64-linux-gnu qemu-user openbox libxtst-dev
      x11-utils)
fuzz=(clang libclang-rt-14-dev)
format=(clang-format)
web=(emscripten python3)
browser=(chromium)
command -v npm >/dev/null || browser+=(npm)

[ $# -gt 0 ] || set -- run
packages=()
for group in "$@"; do
    case $group in
        run) packages+=("${run[@]}") ;;
        test) packages+=("${run[@]}" "${test[@]}") ;;
        fuzz) packages+=("${run[@]}" "${fuzz[@]}") ;;
        format) packages+=("${format[@]}") ;;
        web) packages+=("${run[@]}" "${web[@]}") ;;
        browser) packages+=("${browser[@]}") ;;
        all) packages+=("${run[@]}" "${test[@]}" "${fuzz[@]}" "${format[@]}" "${web[@]}" "${browser[@]}") ;;
        *)
            echo "bootstrap: unknown group '$group' (run, test, fuzz, format, web, browser or all)" >&2
            exit 2
            ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
    echo "bootstrap: installing ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${cmd[@]}" >&2
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    echo "bootstrap: installing ${missing[*]}" >&2
    sudo DEBIAN_FRONTEND=noninteractive apt-get update -qq
    sudo DEBIAN_FRONTEND=noninteractive "${cmd[@]}" >&2
else
    echo "bootstrap: these Debian packages are missing: ${missing[*]}" >&2
    echo "bootstrap: install them with:  sudo apt-get update && sudo ${cmd[*]}" >&2
    exit 1
fi

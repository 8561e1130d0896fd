#!/usr/bin/env bash
# Builds the rasteriser and the rendering code for 64-bit Arm with Debian's cross compiler
# and runs their tests under qemu-user: the portable pixel path must build there and give
# the same pixels. Usage: scripts/test-arm64.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-arm64}
toolchain=$PWD/cmake/aarch64-linux-gnu.cmake
jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# GoogleTest for the target, from Debian's sources, once.
if [ ! -f "$out/gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$out/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PWD/$out/gtest" "${launcher[@]}" >/dev/null
    cmake --build "$out/gtest-build" -j "$jobs" >/dev/null
    cmake --install "$out/gtest-build" >/dev/null
fi

cmake -S . -B "$out/orvan" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DORVAN_CROSS_TESTS=ON -DGTest_DIR="$PWD/$out/gtest/lib/cmake/GTest" "${launcher[@]}" >/dev/null
cmake --build "$out/orvan" -j "$jobs" --target tessra_tests tessra_alloc_tests render_tests orvan_data
for module in tessra render; do
    ctest --test-dir "$out/orvan/$module" --output-on-failure -j "$jobs"
done

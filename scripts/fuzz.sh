#!/usr/bin/env bash
# A short, bounded libFuzzer run of the image-file reader under the address and
# undefined-behaviour sanitizers. Builds only the fuzz target and the asset generator
# with clang in its own build folder, seeds the corpus with the generated data files and
# small files of every kind, and fuzzes for FUZZ_SECONDS (60 by default).
# Exits non-zero when the fuzzer finds a crash, a leak or a sanitizer report.
#
# usage: scripts/fuzz.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVAN_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target image_file_fuzz orvan_assets -j 2

# The working corpus grows from run to run; the seeds are refreshed every time.
corpus=$build/fuzz/corpus
seeds=$build/fuzz/seeds
mkdir -p "$corpus" "$seeds"
"$build/tools/orvan_assets" "$seeds/data"
"$build/tools/orvan_assets" --seeds "$seeds/small"

# Inputs up to 8 KiB: enough for every header, palette and packet path; the data files
# (up to 256 KiB) are cut to that length, which feeds the short-data paths.
"$build/texture/image_file_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz/" \
    "$corpus" "$seeds/data" "$seeds/small"

#!/usr/bin/env bash
# A short, bounded libFuzzer run of every fuzz target under the address and
# undefined-behaviour sanitizers: the image-file reader, texture loading from a file, the
# script parser and the option parsers. Builds only the fuzz targets and the asset
# generator with clang in its own build folder, seeds each corpus (the generated data
# files and small files of every kind for the pictures; scripts and argument words for the
# parsers), and fuzzes each target for FUZZ_SECONDS (45 by default: three minutes in all).
# FUZZ_TARGETS picks some of them by name.
# Exits non-zero when a fuzzer finds a crash, a leak or a sanitizer report.
#
# usage: scripts/fuzz.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-45}
targets=${FUZZ_TARGETS:-image_file_fuzz texture_file_fuzz script_fuzz options_fuzz}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVAN_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $targets orvan_assets -j 2

# The working corpora grow from run to run; the seeds are refreshed every time.
fuzz=$build/fuzz
seeds=$fuzz/seeds
mkdir -p "$seeds/scripts" "$seeds/options"
"$build/tools/orvan_assets" "$seeds/data"
"$build/tools/orvan_assets" --seeds "$seeds/small"
python3 scripts/random_script.py 1 600 > "$seeds/scripts/random.script"
printf '# a comment\n1 keydown 32\n2 keyup 32\r\n5 mousemove 320 200\n6 lbuttondown 1 2\n'\
'7 lbuttonup 1 2\n8 rbuttondown 3 4\n9 shot name\n10 clock 2016\n12 close\n' \
    > "$seeds/scripts/events.script"
printf -- '--headless\0--frames\0005\0--size=800x600\0-res\0800x600\0-ref\00075\0'\
'-screencapture\0003\0-tex\0a.tga\0-bg\0b.tga\0--\0-RES\0' > "$seeds/options/words"
printf -- '--scale\0nearest\0--shots-every\0002\0--native\0-res\0' > "$seeds/options/prompt"

status=0
for target in $targets; do
    binary=$(find "$build" -name "$target" -type f -perm -u+x | head -n 1)
    case $target in
        image_file_fuzz | texture_file_fuzz) inputs=("$seeds/data" "$seeds/small") ;;
        script_fuzz) inputs=("$seeds/scripts") ;;
        *) inputs=("$seeds/options") ;;
    esac
    mkdir -p "$fuzz/corpus/$target"
    echo "== $target: $seconds s"
    # Inputs up to 8 KiB: enough for every header, palette and packet path and for many
    # lines or words; the data files (up to 256 KiB) are cut to that length, which feeds
    # the short-data paths.
    # The parsers say what they refuse on standard error, millions of times a run: only
    # the end of the fuzzer's output is kept (the final figures, or a crash's report).
    log=$fuzz/$target.log
    set +e
    "$binary" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$fuzz/$target-" \
        "$fuzz/corpus/$target" "${inputs[@]}" 2>&1 >/dev/null | tail -n 200 >"$log"
    result=${PIPESTATUS[0]}
    set -e
    if [ "$result" -eq 0 ]; then
        grep -a -E '^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs|stat::)' "$log" || true
    else
        status=1
        echo "== $target failed; the end of its output ($log):"
        tail -n 80 "$log"
    fi
done
exit $status

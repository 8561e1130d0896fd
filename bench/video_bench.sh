#!/usr/bin/env bash
# video_bench: frames a second of a headless run with and without --video, at each size:
# the torus after the intro (space at frame 2), the same frames both ways, so that the
# figure with the video says what encoding beside the drawing costs. Runs alternate
# (without, with, without, ...) and each figure is the best of its runs, against the
# machine's noise.
# Usage, from the build folder:
#   bench/video_bench [frames] [program]
# VIDEO_BENCH_SIZES overrides the sizes ("1024x768 1920x1080"), VIDEO_BENCH_KINDS the
# videos ("mp4 webm"), VIDEO_BENCH_RUNS the runs of each (3).
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
frames=${1:-600}
program=${2:-$top/orvan}
sizes=${VIDEO_BENCH_SIZES:-"1024x768 1920x1080"}
kinds=${VIDEO_BENCH_KINDS:-"mp4 webm"}
runs=${VIDEO_BENCH_RUNS:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$top/data" "$work/data"
printf '2 keydown 32\n3 keyup 32\n' >"$work/play.txt"

# Frames a second of one run: the size, then any further platform options.
rate() {
    local size=$1
    shift
    local start end
    start=$(date +%s.%N)
    (cd "$work" && "$program" --headless --size "$size" --script play.txt --frames "$frames" \
        "$@" >/dev/null 2>&1) || { echo 0; return; }
    end=$(date +%s.%N)
    awk -v f="$frames" -v a="$start" -v b="$end" 'BEGIN { print f / (b - a) }'
}

best() {
    printf '%s\n' "$@" | sort -g | tail -1
}

printf '%-10s %-6s %12s %12s %7s %10s\n' size video "frames/s" "with video" ratio "MB/minute"
for size in $sizes; do
    for kind in $kinds; do
        without=() with=()
        for ((i = 0; i < runs; i++)); do
            without+=("$(rate "$size")")
            with+=("$(rate "$size" --video "run.$kind")")
        done
        a=$(best "${without[@]}")
        b=$(best "${with[@]}")
        bytes=$(stat -c %s "$work/run.$kind" 2>/dev/null || echo 0)
        awk -v s="$size" -v k="$kind" -v a="$a" -v b="$b" -v n="$bytes" -v f="$frames" \
            'BEGIN { printf "%-10s %-6s %12.1f %12.1f %7.2f %10.1f\n", s, k, a, b, b / a, n / 1e6 * 3600 / f }'
    done
done

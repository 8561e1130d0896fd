#!/usr/bin/env bash
# window_bench: Orvan as a person at a desktop sees it. It starts its own X server (Xvfb,
# 1920x1080), runs the real program in a window at each size (the start-up scene, the
# retrace wait switched off with V) and reads the program's own --stats lines: frames/s,
# split into the time spent drawing and the time spent waiting for the present. Beside
# them, the present-only floor of the same server: the same window and surface size with
# nothing but presents (present_floor), and the same scene headless on as many drawing
# threads as the window uses, each taken before and after the window's run; the window's
# frames/s is set against the lower of the two.
# Usage, from the build folder:
#   bench/window_bench [seconds-per-size] [program]
# WINDOW_BENCH_SIZES overrides the sizes ("1024x768 1600x1200"; sizes outside the -res
# table, such as 1920x1080 pixel for pixel, are opened with --size), WINDOW_BENCH_FLOOR the
# floor program (another build's present_floor), WINDOW_BENCH_OPTIONS adds platform options
# to both (e.g. "--present gl").
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
seconds=${1:-5}
program=${2:-$top/orvan}
sizes=${WINDOW_BENCH_SIZES:-"1024x768 1920x1080 1600x1200"}

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "window_bench: $tool is not installed; skipped"
        exit 0
    fi
done

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=x_server.sh
. "$here/x_server.sh"
start_x_server window_bench
x() { timeout 30 xdotool "$@" >/dev/null 2>&1; }

# The program's options for a surface size.
surface() {
    case "$1" in
        512x384 | 640x480 | 800x600 | 1024x768 | 1280x1024 | 1600x1200) echo "-res $1" ;;
        *) echo "--size $1" ;;
    esac
}

# The program's mean frames/s, drawing ms and waiting ms over `seconds`, after its warm-up.
measure() {
    local size=$1 stats=$work/stats_$1
    local surface
    read -ra surface <<<"$(surface "$size")"
    # shellcheck disable=SC2086
    (cd "$top" && exec "$program" --stats ${WINDOW_BENCH_OPTIONS:-} "${surface[@]}" >/dev/null 2>"$stats") &
    local pid=$!
    x search --sync --onlyvisible --name '^Orvan$'
    sleep 1
    x key space  # from the intro to the torus
    sleep 1
    x key v      # no wait for the retrace
    sleep 2
    local mark
    mark=$(wc -l <"$stats")
    sleep "$seconds"
    x key Escape
    wait "$pid"
    grep -m1 -o 'showing frames.*' "$stats" >"$work/shown_by"
    tail -n +"$((mark + 1))" "$stats" | awk '/frames\/s/ {
        n++; fps += $2; draw += $8; wait += $11 }
        END { if (n) printf "%.1f %.2f %.2f", fps / n, draw / n, wait / n; else print "0 0 0" }'
}

# The same scene headless, drawn on as many threads as the window draws on (one core is
# left to the present), for `seconds` after a warm-up: what the window could show if
# presenting cost nothing.
cores=$(nproc)
threads=${TESSRA_THREADS:-$((cores > 1 ? cores - 1 : 1))}
printf '2 keydown 32\n3 keyup 32\n' >"$work/space.script"
headless() {
    local stats=$work/headless_$1 surface
    read -ra surface <<<"$(surface "$1")"
    (cd "$top" && TESSRA_THREADS=$threads timeout -s TERM "$((seconds + 2))" "$program" --headless \
        --stats "${surface[@]}" --script "$work/space.script" --frames 100000000 >/dev/null 2>"$stats")
    tail -n +3 "$stats" | awk '/frames\/s/ { n++; fps += $2 } END { if (n) printf "%.1f", fps / n }'
}

echo "window_bench: $program in a window of a 1920x1080 Xvfb, start-up scene, no retrace wait (load $(cut -d" " -f1-3 /proc/loadavg)); headless on $threads drawing thread(s)"
# The window can show no more than the lower of the two: its target. The ratio is the share
# of it the window shows.
printf '%-10s %9s %11s %11s %14s %9s %9s %6s\n' size frames/s "drawing ms" "waiting ms" "present floor" headless target ratio
# The floor's frames/s at a size.
floor() {
    # shellcheck disable=SC2086
    "${WINDOW_BENCH_FLOOR:-$here/present_floor}" "$1" "$seconds" ${WINDOW_BENCH_OPTIONS:-} 2>/dev/null |
        awk '{ print $4 }'
}

ratio() { awk -v a="$1" -v b="${2:-0}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "?" }'; }

# The mean of two rates, when both were measured.
mean() { awk -v a="${1:-0}" -v b="${2:-0}" 'BEGIN { if (a > 0 && b > 0) printf "%.1f", (a + b) / 2 }'; }

for size in $sizes; do
    # The floor and the headless rate are each taken before and after the program's run, and
    # the two averaged: on a shared machine the load drifts, and the ratio should not depend
    # on which of them was taken nearer the program's run.
    floorBefore=$(floor "$size")
    aloneBefore=$(headless "$size")
    read -r fps draw wait <<<"$(measure "$size")"
    aloneAfter=$(headless "$size")
    floorAfter=$(floor "$size")
    floor=$(mean "$floorBefore" "$floorAfter")
    alone=$(mean "$aloneBefore" "$aloneAfter")
    target=$(awk -v a="${floor:-0}" -v b="${alone:-0}" 'BEGIN {
        if (a > 0 && b > 0) printf "%.1f", a < b ? a : b; else if (a + b > 0) printf "%.1f", a + b }')
    printf '%-10s %9s %11s %11s %14s %9s %9s %6s\n' "$size" "$fps" "$draw" "$wait" "${floor:-?}" \
        "${alone:-?}" "${target:-?}" "$(ratio "$fps" "$target")"
done
if [ -s "$work/shown_by" ]; then echo "window_bench: the program was $(cat "$work/shown_by")"; fi

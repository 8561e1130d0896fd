#!/usr/bin/env bash
# latency_bench: the window as a person feels it, in an X server of its own (Xvfb,
# 1920x1080) with a window manager (openbox). The start-up scene, the torus stopped (R):
#   key to screen: H pressed through XTest until the window's pixels change (key_latency),
#     with the retrace wait (60 Hz) and without it (V);
#   processor: the whole program's share of one core over `seconds` (/proc/PID/stat),
#     focused, behind another window, and minimised; beside it what drawing the same
#     frames costs headless (the headless run's processor time a frame, times the frames
#     the window showed).
# Usage, from the build folder:  bench/latency_bench [seconds] [program]
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
seconds=${1:-5}
program=${2:-$top/orvan}
presses=${LATENCY_BENCH_PRESSES:-20}

for tool in Xvfb xdotool openbox; do
    if ! command -v "$tool" >/dev/null; then
        echo "latency_bench: $tool is not installed; skipped"
        exit 0
    fi
done

work=$(mktemp -d)
xvfb= manager= pid= other=
cleanup() {
    for p in $pid $other $manager $xvfb; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=x_server.sh
. "$here/x_server.sh"
start_x_server latency_bench
XDG_CONFIG_HOME=$work XDG_CACHE_HOME=$work openbox --sm-disable >/dev/null 2>&1 &
manager=$!
sleep 1
x() { timeout 30 xdotool "$@" 2>/dev/null; }

ticks=$(getconf CLK_TCK)
# Processor time of a process so far, in ticks (user and system, all its threads).
cputicks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Its share of one core over `seconds`, in per cent.
share() {
    local before after
    before=$(cputicks "$1")
    sleep "$seconds"
    after=$(cputicks "$1")
    awk -v d="$((after - before))" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * d / t / s }'
}
# Frames the program drew in its last --stats line, per second.
fps() { grep 'frames/s' "$work/stats" | tail -n 1 | awk '{ print $2 }'; }

(cd "$top" && exec "$program" --stats >/dev/null 2>"$work/stats") &
pid=$!
window=$(x search --sync --onlyvisible --name '^Orvan$' | head -n1)
sleep 1
x key space # from the intro to the torus
sleep 1
x key r # the torus stops: only the key changes the picture
sleep 3 # and the start's line about the pointer has gone

echo "latency_bench: $program in a 1920x1080 Xvfb with openbox, start-up scene (load $(cut -d" " -f1-3 /proc/loadavg))"
echo "key to screen (H, $presses presses):"
printf '  %-22s %s\n' "retrace wait (60 Hz)" "$("$here/key_latency" "$window" "$presses" h)"
x key v
sleep 1
printf '  %-22s %s\n' "no retrace wait" "$("$here/key_latency" "$window" "$presses" h)"
x key v
sleep 1

echo "processor, 60 Hz, share of one core over ${seconds} s:"
focused=$(share "$pid")
focusedFps=$(fps)
xmessage -geometry 300x100+10+10 "another window" 2>/dev/null &
other=$!
sleep 1
x search --sync --onlyvisible --name '^xmessage$' windowactivate --sync >/dev/null
sleep 1
unfocused=$(share "$pid")
unfocusedFps=$(fps)
x windowminimize "$window"
sleep 1
minimised=$(share "$pid")
minimisedFrames=$(grep -c 'frames/s' "$work/stats")
sleep 2
afterFrames=$(grep -c 'frames/s' "$work/stats")
x windowactivate "$window"
kill "$other" 2>/dev/null
wait "$other" 2>/dev/null
other=
x key --window "$window" Escape
wait "$pid"
pid=

# Drawing the same frames headless: processor time a frame.
printf '2 keydown 32\n3 keyup 32\n4 keydown 82\n5 keyup 82\n' >"$work/script"
# The children's processor time so far is the second line of `times` (taken outside any
# command substitution, which would be a shell of its own).
childSeconds() { tail -n 1 "$1" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, a, /m|s/); t += 60 * a[1] + a[2] }; print t }'; }
# Two runs, of 300 and 900 frames: their difference is the frames' own cost, without the
# start-up's.
headless() {
    (cd "$top" && TESSRA_THREADS=$(($(nproc) > 1 ? $(nproc) - 1 : 1)) "$program" --headless \
        --script "$work/script" --frames "$1" >/dev/null 2>&1)
}
times >"$work/times_0"
headless 300
times >"$work/times_1"
headless 900
times >"$work/times_2"
perFrame=$(awk -v a="$(childSeconds "$work/times_0")" -v b="$(childSeconds "$work/times_1")" \
    -v c="$(childSeconds "$work/times_2")" 'BEGIN { printf "%.3f", 1000 * ((c - b) - (b - a)) / 600 }')
drawing() { awk -v f="${1:-0}" -v m="$perFrame" 'BEGIN { printf "%.1f", f * m / 10 }'; }
printf '  %-22s %6s %% (%s frames/s; drawing them headless: %s %%)\n' focused "$focused" \
    "${focusedFps:-?}" "$(drawing "$focusedFps")"
printf '  %-22s %6s %% (%s frames/s; drawing them headless: %s %%)\n' "behind another window" \
    "$unfocused" "${unfocusedFps:-?}" "$(drawing "$unfocusedFps")"
printf '  %-22s %6s %% (stats lines while minimised: %s more in 2 s)\n' minimised "$minimised" \
    "$((afterFrames - minimisedFrames))"
echo "  headless: $perFrame ms of processor time a frame (900 frames less 300)"

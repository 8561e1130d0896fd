# Sourced by the windowed benchmarks. start_x_server NAME starts an X server of the
# benchmark's own (Xvfb, 1920x1080) on a free display, notes its process in $xvfb (for the
# benchmark's cleanup) and exports DISPLAY and SDL_VIDEODRIVER for it; without a server the
# benchmark says so under NAME and is skipped. $work is the benchmark's scratch folder.
start_x_server() {
    # Xvfb picks a free display number and writes it to descriptor 3.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    if ! [ -s "$work/display" ]; then
        echo "$1: Xvfb did not start; skipped"
        exit 0
    fi
    export DISPLAY=:$(head -n1 "$work/display") SDL_VIDEODRIVER=x11
}

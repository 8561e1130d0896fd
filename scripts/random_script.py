#!/usr/bin/env python3
"""Writes a seeded random input script for a headless Orvan run.

Usage: random_script.py SEED FRAMES > script.txt   (make soak FRAMES=N SEED=S runs one)

Keys, clicks and drags of every kind the demonstration takes, spread over FRAMES frames,
after the intro has been left with the space key. The same seed gives the same script.
Escape and the resolution toggle's fatal paths are left out so that the run lasts; the
toggle itself (M) is in. The run is ended by --frames.
"""
import random
import sys

# Virtual keys of the demonstration's controls (Escape left out: it would end the run).
KEYS = [16, 17, 187, 189, 33, 34, 66, 67, 68, 69, 71, 72, 112, 73, 77, 78, 79, 80, 81,
        82, 84, 85, 86, 87, 13, 65, 90, 49]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: random_script.py SEED FRAMES")
    rng = random.Random(int(sys.argv[1]))
    frames = int(sys.argv[2])
    out = sys.stdout
    out.write(f"# random input, seed {sys.argv[1]}, {frames} frames\n")
    out.write("2 keydown 32\n3 keyup 32\n")
    frame = 10
    held = set()
    while frame < frames:
        kind = rng.random()
        if kind < 0.55:
            key = rng.choice(KEYS)
            if key == 77 and rng.random() < 0.8:
                key = 80  # keep resolution toggles rarer than the other keys
            if key in (16, 17):
                if key in held:
                    out.write(f"{frame} keyup {key}\n")
                    held.discard(key)
                else:
                    out.write(f"{frame} keydown {key}\n")
                    held.add(key)
            else:
                out.write(f"{frame} keydown {key}\n{frame} keyup {key}\n")
        elif kind < 0.75:
            x, y = rng.randrange(0, 640), rng.randrange(0, 480)
            out.write(f"{frame} mousemove {x} {y}\n")
        else:
            button = "l" if rng.random() < 0.7 else "r"
            x, y = rng.randrange(0, 640), rng.randrange(0, 480)
            out.write(f"{frame} {button}buttondown {x} {y}\n")
            for step in range(rng.randrange(0, 6)):
                x = min(639, max(0, x + rng.randrange(-40, 41)))
                y = min(479, max(0, y + rng.randrange(-40, 41)))
                frame += rng.randrange(1, 4)
                out.write(f"{frame} mousemove {x} {y}\n")
            out.write(f"{frame} {button}buttonup {x} {y}\n")
        frame += rng.randrange(1, 40)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Checks that every include between the source folders points down.

The folders are declared once below, on floors from the ground up. A file may include
files of its own folder and of folders on lower floors; an include of a folder on the
same floor or a higher one fails, and so does a folder that is not declared. Tests, fuzz
targets and benchmarks beside a module count as that module. Since every arrow points
strictly down, no circle of folders can form; the script still looks for one in the
graph it read, so that a mistake in the floors below cannot hide one.

Usage: check_includes.py [REPOSITORY]   (default: the repository holding this script)
SDL's headers are included by the SDL back end's folder alone.

Prints every offending include as "file:line: folder -> folder" and exits with status 1
when there is one, 0 otherwise.
"""
import os
import re
import subprocess
import sys

# From the ground floor up: what each floor holds.
FLOORS = [
    ["tessra", "math"],  # the rasteriser library; vectors, matrices, trackball, lighting
    ["base"],  # settings, the message log, the clock, fault injection, file utilities
    # what the modules' tests share: the call record, allocation counting; video encoding
    ["test_support", "video"],
    ["platform"],  # the window layer; its back ends in platform/sdl/, platform/headless/
    ["texture", "capture"],  # image files (TGA reader and writer), texture caches; screen capture
    ["device"],  # the display-device layer; the board its upper floors' tests start
    ["console"],  # the text console and its font
    ["render"],  # meshes, shading, passes, overlays
    ["intro"],  # the intro sequence
    ["app"],  # start-up, frame driver, controls, the program
    ["tools", "bench"],  # the asset generator; benchmarks
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"')
# SDL belongs to its back end: only files under this folder include its headers.
SDL_INCLUDE = re.compile(r'^\s*#\s*include\s+<SDL[^>]*>')
SDL_FOLDER = "platform/sdl/"


def floor_of():
    floors = {}
    for level, folders in enumerate(FLOORS):
        for folder in folders:
            if folder in floors:
                raise SystemExit(f"check_includes: folder {folder} declared twice")
            floors[folder] = level
    return floors


def source_files(root):
    """The repository's source files as (top folder, path): the files git tracks or would
    track, or every file outside hidden and build folders where there is no git."""
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard"], capture_output=True,
                                check=True).stdout.decode().split("\0")
    except (OSError, subprocess.CalledProcessError):
        listed = []
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
            listed += [os.path.relpath(os.path.join(folder, f), root) for f in files]
    for rel in sorted(listed):
        parts = rel.split("/")
        path = os.path.join(root, rel)
        if len(parts) > 1 and rel.endswith(SOURCE_SUFFIXES) and os.path.isfile(path):
            yield parts[0], path


def find_circle(edges):
    """Returns one circle of folders as a list, or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        path.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, path)
                if found:
                    return found
        state[node] = "done"
        path.pop()
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    floors = floor_of()
    problems = []
    edges = {}
    for top, path in source_files(root):
        rel = os.path.relpath(path, root)
        if top not in floors:
            problems.append(f"{rel}: folder {top} is on no floor")
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                if SDL_INCLUDE.match(line) and not rel.startswith(SDL_FOLDER):
                    problems.append(f"{rel}:{number}: SDL outside {SDL_FOLDER}")
                match = INCLUDE.match(line)
                if not match or match.group(1) == top:
                    continue
                target = match.group(1)
                if target not in floors:
                    if os.path.isdir(os.path.join(root, target)):
                        problems.append(f"{rel}:{number}: {top} -> {target}, "
                                        f"folder {target} is on no floor")
                    continue
                edges.setdefault(top, set()).add(target)
                if floors[target] >= floors[top]:
                    problems.append(f"{rel}:{number}: {top} -> {target} points "
                                    f"{'sideways' if floors[target] == floors[top] else 'up'}")
    circle = find_circle(edges)
    if circle:
        problems.append("folder circle: " + " -> ".join(circle))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"includes point down: {sum(len(t) for t in edges.values())} folder arrows, "
          f"{len(floors)} folders on {len(FLOORS)} floors")
    return 0


if __name__ == "__main__":
    sys.exit(main())

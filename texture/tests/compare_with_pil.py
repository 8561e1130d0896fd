#!/usr/bin/env python3
"""Decodes every generated data file with Python's imaging library and checks that
readImageFile (through the image_dump tool) gives the same pixels.

usage: compare_with_pil.py IMAGE_DUMP DATA_DIR
"""
import struct
import subprocess
import sys

from PIL import TgaImagePlugin

NAMES = ["tex", "bg"] + [f"bump{n}" for n in range(6)] + [f"intro{n}" for n in range(4)]


def compare(dump, path):
    with open(path, "rb") as f:
        header = f.read(18)
    depth, descriptor = header[16], header[17]
    out = subprocess.run([dump, path], capture_output=True, check=True).stdout
    width, height = struct.unpack_from("<II", out)
    ours = struct.unpack_from(f"<{width * height}I", out, 8)

    image = TgaImagePlugin.TgaImageFile(path)
    if (image.width, image.height) != (width, height):
        return f"size {width}x{height}, PIL says {image.width}x{image.height}"
    rgba = image.convert("RGBA").load()
    bottom_up = not descriptor & 0x20  # PIL turns bottom-up files top row first
    for row in range(height):
        pil_row = height - 1 - row if bottom_up else row
        for x in range(width):
            p = ours[row * width + x]
            mine = ((p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24)
            theirs = rgba[x, pil_row]
            if depth == 16:
                # PIL widens 5-bit fields differently; the reader keeps 5 bits times 8.
                same = all(m == (t >> 3) << 3 for m, t in zip(mine[:3], theirs[:3]))
                same = same and mine[3] == 255
            elif depth == 32:
                same = mine == theirs
            else:
                same = mine[:3] == theirs[:3] and mine[3] == 255
            if not same:
                return f"pixel ({x}, row {row}): reader {mine}, PIL {theirs}"
    return None


def main():
    dump, data_dir = sys.argv[1], sys.argv[2]
    failures = 0
    for name in NAMES:
        path = f"{data_dir}/{name}.dat"
        problem = compare(dump, path)
        print(f"{name}.dat: {problem or 'same'}")
        failures += problem is not None
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

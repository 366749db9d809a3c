#!/usr/bin/env python3
"""Draws the demo package's art: gradient capsules, heroes and a logo strip.

Usage: make_art.py OUTPUT-FOLDER          the game art of the content package
       make_art.py --news OUTPUT-FOLDER   the picture of the demo news notice

Every image is computed here from a few numbers, so the demo needs no art
from anywhere else. Plain PNG written with zlib: no imaging library needed.
"""
import math
import struct
import sys
import zlib
from pathlib import Path


def png(width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def scene(width, height, sky, sea, sun):
    """A horizon with a glowing disc: enough to tell the games apart."""
    cx, cy, radius = width * 0.68, height * 0.42, min(width, height) * 0.16
    def pixel(x, y):
        t = y / (height - 1)
        colour = mix(sky, sea, min(1.0, t * 1.6)) if t < 0.62 else mix(sea, (8, 10, 20), (t - 0.62) / 0.38)
        d = math.hypot(x - cx, y - cy)
        if d < radius:
            colour = sun
        elif d < radius * 2.2:
            colour = mix(sun, colour, (d - radius) / (radius * 1.2))
        return colour
    return png(width, height, pixel)


def logo(width, height, accent):
    def pixel(x, y):
        band = abs(y - height / 2) < height * 0.18
        return accent if band and (x // 12) % 2 == 0 else (0, 0, 0)
    return png(width, height, pixel)


GAMES = {
    "moonlit-harbor": ((24, 32, 74), (62, 96, 160), (236, 238, 210)),
    "ember-tide": ((90, 30, 24), (200, 92, 40), (255, 214, 120)),
    "hollow-signal": ((16, 40, 36), (60, 120, 100), (200, 250, 220)),
}


def main():
    if sys.argv[1] == "--news":
        out = Path(sys.argv[2])
        out.mkdir(parents=True, exist_ok=True)
        (out / "winter-night.png").write_bytes(scene(360, 160, *GAMES["moonlit-harbor"]))
        return
    write_game_art(Path(sys.argv[1]))


def write_game_art(out):
    """The games' capsules and heroes and Moonlit Harbor's logo; the page's
    built-in content shows the same files."""
    out.mkdir(parents=True, exist_ok=True)
    for slug, (sky, sea, sun) in GAMES.items():
        (out / f"{slug}-capsule.png").write_bytes(scene(184, 69, sky, sea, sun))
        (out / f"{slug}-hero.png").write_bytes(scene(480, 200, sky, sea, sun))
    (out / "moonlit-harbor-logo.png").write_bytes(logo(240, 60, (92, 140, 214)))


if __name__ == "__main__":
    main()

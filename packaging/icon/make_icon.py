#!/usr/bin/env python3
"""Writes the launcher's icon, the studio's mark, as an SVG.

Usage: make_icon.py OUTPUT.svg

A raven's head in profile with a swept crest, in ember on the page's dark
ground, on a rounded square. Drawn from plain geometry so that the build makes
it; the hicolor PNGs are rendered from this file. The output depends only on
this script, so a rebuild writes the same bytes.
"""
import sys

SIZE = 512

# The page's own ground and text colours, and an ember accent.
GROUND_TOP = "#23262D"
GROUND_BOTTOM = "#111215"
EMBER_LIGHT = "#F4B860"
EMBER_DARK = "#D8742A"
EYE = "#111215"

# The head, from the beak's tip round the crown and crest, down the neck and
# back up the throat. Kept to few points so that it still reads at 16 pixels.
HEAD = (
    "M 444 290 "
    "C 404 246 356 214 312 204 "
    "C 294 156 246 130 198 140 "
    "C 160 128 124 114 94 104 "
    "C 122 130 146 152 166 168 "
    "C 136 168 108 172 82 182 "
    "C 110 194 134 204 154 214 "
    "C 140 256 146 296 158 330 "
    "C 170 366 152 402 118 430 "
    "C 206 422 270 384 300 334 "
    "C 308 320 318 310 334 306 "
    "C 376 302 414 298 444 290 "
    "Z"
)

# The line between the upper and lower beak.
BEAK_LINE = "M 432 288 Q 380 276 322 266"

EYE_CENTRE = (256, 204)
EYE_RADIUS = 17

# Centres the head's bounding box on the square.
SHIFT = (-7, -12)


def svg(ground_top: str = GROUND_TOP, ground_bottom: str = GROUND_BOTTOM, eye: str = EYE,
        border: str | None = None) -> str:
    """The icon; the page's brand mark draws the same head on its own ground,
    with a thin border in the given colour."""
    corner = SIZE * 0.22
    margin = SIZE * 0.03
    side = SIZE - 2 * margin
    cx, cy = EYE_CENTRE
    outline = f' stroke="{border}" stroke-width="{SIZE * 0.012:g}"' if border else ""
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">
  <title>Corvane</title>
  <defs>
    <linearGradient id="ground" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{ground_top}"/>
      <stop offset="1" stop-color="{ground_bottom}"/>
    </linearGradient>
    <linearGradient id="ember" x1="0.2" y1="0" x2="0.8" y2="1">
      <stop offset="0" stop-color="{EMBER_LIGHT}"/>
      <stop offset="1" stop-color="{EMBER_DARK}"/>
    </linearGradient>
  </defs>
  <rect x="{margin:g}" y="{margin:g}" width="{side:g}" height="{side:g}" rx="{corner:g}" fill="url(#ground)"{outline}/>
  <g transform="translate({SHIFT[0]} {SHIFT[1]})">
    <path d="{HEAD.strip()}" fill="url(#ember)"/>
    <path d="{BEAK_LINE}" stroke="{eye}" stroke-width="10" stroke-linecap="round" fill="none"/>
    <circle cx="{cx}" cy="{cy}" r="{EYE_RADIUS}" fill="{eye}"/>
  </g>
</svg>
"""


def main(argv: list[str]) -> int:
    if len(argv) != 2:
        print("usage: make_icon.py OUTPUT.svg", file=sys.stderr)
        return 2
    with open(argv[1], "w", encoding="utf-8", newline="\n") as out:
        out.write(svg())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Draws the games' art: capsules, heroes and Moonlit Harbor's logo.

Usage: make_art.py OUTPUT-FOLDER          the game art of the content package
       make_art.py --news OUTPUT-FOLDER   the picture of the demo news notice

Each game's scene is written here as SVG on a 1600x900 canvas from a few
numbers and a seeded random source, then rendered to PNG by rsvg-convert
(Debian package librsvg2-bin). The page's built-in content shows the same
files, so the demo and the launcher look alike. The same script and renderer
give the same bytes: the random source is seeded and rsvg-convert writes no
date into the PNG.
"""
import math
import random
import subprocess
import sys
import tempfile
from pathlib import Path

WIDTH, HEIGHT = 1600, 900

# (file, width, height); the capsule is a band cut from the scene.
HERO = (1920, 1080)
CAPSULE = (460, 215)
LOGO = (960, 300)
NEWS = (360, 160)


def n(value):
    """Numbers as SVG text: one decimal is below a pixel and keeps files small."""
    return f"{value:.1f}".rstrip("0").rstrip(".")


def points(pairs):
    return " ".join(f"{n(x)},{n(y)}" for x, y in pairs)


def ridge(rng, left, right, base, height, steps, jag, floor=HEIGHT):
    """A silhouette's top edge from left to right: a smooth hump with noise,
    closed down to `floor` (the horizon for land far away)."""
    top = []
    for i in range(steps + 1):
        t = i / steps
        x = left + (right - left) * t
        hump = math.sin(math.pi * t) ** 0.8
        top.append((x, base - height * hump + rng.uniform(-jag, jag) * hump))
    return f'<polygon points="{points(top + [(right, floor), (left, floor)])}"'


def stars(rng, count, bottom, colour):
    dots = []
    for _ in range(count):
        x, y = rng.uniform(0, WIDTH), rng.uniform(0, bottom) ** 1.0
        r = rng.choice((0.7, 0.9, 1.1, 1.4, 1.9))
        fade = 1 - y / bottom
        dots.append(f'<circle cx="{n(x)}" cy="{n(y)}" r="{n(r)}" fill="{colour}" '
                    f'opacity="{n(0.25 + 0.7 * fade * rng.random())}"/>')
    return "\n".join(dots)


def glints(rng, cx, top, bottom, spread, colour, count):
    """Broken light on the water under a light source: short strokes that
    widen and scatter towards the viewer."""
    strokes = []
    for _ in range(count):
        t = rng.random() ** 1.4
        y = top + (bottom - top) * t
        half = (8 + 60 * t) * rng.uniform(0.4, 1.2)
        x = cx + rng.gauss(0, spread * (0.25 + t))
        strokes.append(f'<rect x="{n(x - half)}" y="{n(y)}" width="{n(2 * half)}" '
                       f'height="{n(1.5 + 3 * t)}" rx="1.5" fill="{colour}" '
                       f'opacity="{n(0.25 + 0.6 * (1 - t) * rng.random())}"/>')
    return "\n".join(strokes)


def sky_gradient(stops):
    inner = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return f'<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">{inner}</linearGradient>'


def glow(ident, colour, strength):
    return (f'<radialGradient id="{ident}"><stop offset="0" stop-color="{colour}" '
            f'stop-opacity="{strength}"/><stop offset="0.35" stop-color="{colour}" '
            f'stop-opacity="{n(strength * 0.35)}"/><stop offset="1" stop-color="{colour}" '
            f'stop-opacity="0"/></radialGradient>')


COMMON_DEFS = """
<filter id="soft" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="18"/></filter>
<filter id="haze" x="-20%" y="-50%" width="140%" height="200%"><feGaussianBlur stdDeviation="5"/></filter>
<radialGradient id="vignette" cx="0.5" cy="0.45" r="0.75">
  <stop offset="0.55" stop-color="#05040f" stop-opacity="0"/>
  <stop offset="1" stop-color="#05040f" stop-opacity="0.6"/>
</radialGradient>"""


def moonlit_harbor():
    """A winter night: a full moon over the sea, a lighthouse on the
    headland with its beam out to the reef, a rowing boat on the way."""
    rng = random.Random(1)
    moon = (1130, 230)
    horizon = 560
    beam = points([(300, 366), (1600, 420), (1600, 540)])
    return f"""<defs>{COMMON_DEFS}
{sky_gradient([(0, "#080b24"), (0.35, "#162050"), (0.62, "#34508c"), (0.63, "#1e2c5c"), (1, "#060818")])}
{glow("moonglow", "#e8ecff", 0.55)}
{glow("lamp", "#ffc870", 0.9)}
<linearGradient id="beam" x1="0" y1="0" x2="1" y2="0">
  <stop offset="0" stop-color="#ffd890" stop-opacity="0.4"/>
  <stop offset="1" stop-color="#ffd890" stop-opacity="0"/>
</linearGradient>
</defs>
<rect width="{WIDTH}" height="{HEIGHT}" fill="url(#sky)"/>
{stars(rng, 170, horizon - 40, "#f2f4ff")}
<circle cx="{moon[0]}" cy="{moon[1]}" r="520" fill="url(#moonglow)"/>
<g filter="url(#soft)" fill="#9fb0e0" opacity="0.22">
  <ellipse cx="420" cy="170" rx="300" ry="34"/><ellipse cx="980" cy="330" rx="380" ry="26"/>
  <ellipse cx="1420" cy="120" rx="220" ry="22"/>
</g>
<circle cx="{moon[0]}" cy="{moon[1]}" r="64" fill="#f4f1de"/>
<circle cx="{moon[0] - 18}" cy="{moon[1] - 14}" r="13" fill="#e2dcc2" opacity="0.7"/>
<circle cx="{moon[0] + 22}" cy="{moon[1] + 18}" r="9" fill="#e2dcc2" opacity="0.6"/>
{ridge(rng, 640, 1700, horizon + 1, 30, 40, 5, horizon + 1)} fill="#1a2550"/>
{ridge(rng, -200, 620, horizon + 1, 80, 30, 8, horizon + 1)} fill="#141c40"/>
<polygon points="{beam}" fill="url(#beam)" filter="url(#soft)"/>
{glints(rng, moon[0], horizon + 6, HEIGHT, 70, "#dfe6ff", 150)}
{glints(rng, 292, horizon + 6, 760, 26, "#ffc870", 40)}
<g fill="#0a0f26">
  <polygon points="{points([(-20, 900), (-20, 430), (120, 420), (220, 440), (330, 470), (372, 520), (410, 548), (452, 600), (500, 628), (530, 700), (548, 780), (580, 900)])}"/>
  <polygon points="{points([(262, 455), (270, 372), (314, 372), (322, 455)])}"/>
  <rect x="258" y="346" width="68" height="12" rx="3"/>
  <polygon points="{points([(268, 346), (292, 312), (316, 346)])}"/>
</g>
<rect x="276" y="358" width="32" height="16" fill="#ffd68a"/>
<circle cx="292" cy="366" r="130" fill="url(#lamp)"/>
<path d="M-20 430 L120 420 L220 440 L200 445 L120 430 L30 438 Z" fill="#c8d2f0" opacity="0.35"/>
<g transform="translate(800 712)" fill="#070a1e">
  <path d="M-64 0 Q0 20 64 0 L54 -7 L-54 -7 Z"/>
  <path d="M-8 -7 L-6 -30 Q0 -36 6 -30 L8 -7 Z"/>
  <circle cx="0" cy="-42" r="8"/>
  <path d="M-30 -20 L-92 18 M30 -20 L92 18" stroke="#070a1e" stroke-width="3" stroke-linecap="round"/>
  <path d="M-30 -20 L0 -26 L30 -20" stroke="#070a1e" stroke-width="4" fill="none"/>
</g>
<circle cx="852" cy="702" r="4" fill="#ffd68a"/>
<circle cx="852" cy="702" r="40" fill="url(#lamp)" opacity="0.6"/>
{glints(rng, 852, 716, 800, 8, "#ffc870", 10)}
<rect width="{WIDTH}" height="{HEIGHT}" fill="url(#vignette)"/>"""


def ember_tide():
    """Dusk over a volcanic archipelago: the sun sinking behind the sea, a
    smoking cone, islands fading into the haze, the ferry crossing."""
    rng = random.Random(2)
    horizon = 590
    sun = (560, horizon)
    smoke = "".join(
        f'<ellipse cx="{n(1230 + i * 38 + rng.uniform(-20, 20))}" cy="{n(300 - i * 52)}" '
        f'rx="{n(60 + i * 22)}" ry="{n(40 + i * 12)}"/>' for i in range(6))
    embers = "\n".join(
        f'<circle cx="{n(rng.uniform(1100, 1500))}" cy="{n(rng.uniform(120, 520))}" '
        f'r="{n(rng.uniform(1.2, 3.2))}" fill="#ffb35c" opacity="{n(rng.uniform(0.3, 0.9))}"/>'
        for _ in range(40))
    return f"""<defs>{COMMON_DEFS}
{sky_gradient([(0, "#1c0c24"), (0.3, "#4a1a36"), (0.55, "#b24a34"), (0.655, "#f39a4c"), (0.66, "#6a2a2c"), (1, "#12060e")])}
{glow("sunglow", "#ffc070", 0.8)}
{glow("lava", "#ff7a2a", 0.9)}
<clipPath id="above"><rect width="{WIDTH}" height="{horizon}"/></clipPath>
</defs>
<rect width="{WIDTH}" height="{HEIGHT}" fill="url(#sky)"/>
{stars(rng, 60, 260, "#ffe8d8")}
<circle cx="{sun[0]}" cy="{sun[1]}" r="560" fill="url(#sunglow)"/>
<circle cx="{sun[0]}" cy="{sun[1]}" r="96" fill="#ffd98a" clip-path="url(#above)"/>
<g filter="url(#soft)" fill="#241020" opacity="0.7">{smoke}</g>
{ridge(rng, 60, 520, horizon + 1, 50, 24, 6, horizon + 1)} fill="#8a3a3c" opacity="0.85"/>
{ridge(rng, 1500, 1700, horizon + 1, 40, 12, 5, horizon + 1)} fill="#8a3a3c" opacity="0.85"/>
<polygon points="{points([(880, horizon + 1), (980, 500), (1070, 420), (1130, 352), (1170, 330), (1200, 336), (1228, 326), (1262, 334), (1310, 380), (1400, 460), (1480, 540), (1560, horizon + 1)])}" fill="#3a1424"/>
<circle cx="1212" cy="330" r="110" fill="url(#lava)"/>
<path d="M1204 336 Q1196 372 1178 400 T1150 470 M1232 334 Q1240 380 1262 420 T1290 492" stroke="#ff8a3a" stroke-width="3.5" stroke-linecap="round" fill="none" opacity="0.7"/>
{ridge(rng, 700, 1060, horizon + 1, 60, 20, 8, horizon + 1)} fill="#2a0e1c"/>
{embers}
<rect x="0" y="{horizon}" width="{WIDTH}" height="4" fill="#ffb060" opacity="0.35"/>
{glints(rng, sun[0], horizon + 4, HEIGHT, 90, "#ffcf80", 170)}
{ridge(rng, -120, 380, 900, 240, 26, 14)} fill="#0e050c"/>
<g transform="translate(1000 690)" fill="#12060e">
  <path d="M-120 0 L120 0 L100 26 L-104 26 Z"/>
  <rect x="-80" y="-30" width="120" height="30" rx="4"/>
  <rect x="-40" y="-62" width="20" height="32"/>
</g>
<g fill="#ffc872">
  <rect x="948" y="674" width="8" height="6"/><rect x="966" y="674" width="8" height="6"/>
  <rect x="984" y="674" width="8" height="6"/><rect x="1002" y="674" width="8" height="6"/>
</g>
<rect width="{WIDTH}" height="{HEIGHT}" fill="url(#vignette)"/>"""


def hollow_signal():
    """A hill at night with an old radio mast whose signal rings spread into
    a green sky."""
    rng = random.Random(3)
    horizon = 620
    mast = (980, 250)
    rings = "\n".join(
        f'<circle cx="{mast[0]}" cy="{mast[1]}" r="{60 + 70 * i}" fill="none" stroke="#b8f5d8" '
        f'stroke-width="3" opacity="{n(0.5 - 0.08 * i)}"/>' for i in range(6))
    lattice = "".join(
        f'<path d="M{n(980 - 14 - 60 * t)} {n(250 + 330 * t)} L{n(980 + 14 + 60 * (t + 0.1))} '
        f'{n(250 + 330 * (t + 0.1))}"/>' for t in (0.1, 0.3, 0.5, 0.7))
    return f"""<defs>{COMMON_DEFS}
{sky_gradient([(0, "#041412"), (0.4, "#0c3a34"), (0.68, "#2f7a66"), (0.69, "#0a2a24"), (1, "#031010")])}
{glow("aurora", "#7af0c0", 0.5)}
</defs>
<rect width="{WIDTH}" height="{HEIGHT}" fill="url(#sky)"/>
{stars(rng, 140, horizon - 60, "#e0fff0")}
<ellipse cx="700" cy="260" rx="900" ry="200" fill="url(#aurora)" filter="url(#soft)"/>
{rings}
{ridge(rng, -100, 1700, horizon, 40, 40, 8)} fill="#0c2e28"/>
{ridge(rng, 600, 1500, 900, 330, 30, 10)} fill="#031210"/>
<g stroke="#031210" stroke-width="6" fill="none">
  <path d="M{mast[0]} {mast[1]} L920 590 M{mast[0]} {mast[1]} L1040 590"/>{lattice}
</g>
<circle cx="{mast[0]}" cy="{mast[1] - 6}" r="8" fill="#ff6a5a"/>
<rect width="{WIDTH}" height="{HEIGHT}" fill="url(#vignette)"/>"""


def moonlit_harbor_logo():
    """The title on a transparent ground, with a crescent and a soft glow so
    that it reads on any part of the hero."""
    return """<defs>
<filter id="shadow" x="-10%" y="-30%" width="120%" height="160%">
  <feGaussianBlur in="SourceAlpha" stdDeviation="10"/>
  <feFlood flood-color="#05081c" flood-opacity="0.85"/>
  <feComposite operator="in" in2="SourceAlpha"/>
  <feGaussianBlur stdDeviation="8"/>
  <feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge>
</filter>
</defs>
<g filter="url(#shadow)">
  <path d="M96 96 a64 64 0 1 0 64 92 a50 50 0 1 1 -64 -92 z" fill="#f4f1de"/>
  <text x="200" y="150" font-family="Manrope, Inter, sans-serif" font-weight="700" font-size="96"
        letter-spacing="6" fill="#f4f3ff">MOONLIT</text>
  <text x="204" y="236" font-family="Manrope, Inter, sans-serif" font-weight="600" font-size="62"
        letter-spacing="30" fill="#a9c2f2">HARBOR</text>
</g>"""


SCENES = {"moonlit-harbor": moonlit_harbor, "ember-tide": ember_tide, "hollow-signal": hollow_signal}

# The upper edge of the band the capsule shows, on the 1600x900 canvas.
CAPSULE_TOP = {"moonlit-harbor": 140, "ember-tide": 150, "hollow-signal": 120}

# Exactly the files the content lists: logos and heroes only where a game has them.
ART = [
    ("moonlit-harbor", "capsule"), ("moonlit-harbor", "hero"), ("moonlit-harbor", "logo"),
    ("ember-tide", "capsule"), ("ember-tide", "hero"),
    ("hollow-signal", "capsule"),
]


def document(body, size, view):
    width, height = size
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="{view}" preserveAspectRatio="xMidYMid slice">\n{body}\n</svg>\n')


def svg_for(slug, kind):
    if kind == "logo":
        return document(moonlit_harbor_logo(), LOGO, "0 0 960 300")
    body = SCENES[slug]()
    if kind == "hero":
        return document(body, HERO, f"0 0 {WIDTH} {HEIGHT}")
    return document(body, CAPSULE, band(CAPSULE, CAPSULE_TOP[slug]))


def band(size, top):
    """The viewBox of a full-width band of the canvas in the aspect of size,
    moved up where it would run past the canvas's bottom."""
    height = WIDTH * size[1] / size[0]
    return f"0 {n(min(top, HEIGHT - height))} {WIDTH} {n(height)}"


def render(svg, out):
    with tempfile.NamedTemporaryFile("w", suffix=".svg", encoding="utf-8") as source:
        source.write(svg)
        source.flush()
        run = subprocess.run(["rsvg-convert", "-o", str(out), source.name],
                             capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"rsvg-convert failed on {out.name}: {run.stderr.strip()}")


def write_game_art(out):
    """The capsules, heroes and logo of the games into out."""
    out.mkdir(parents=True, exist_ok=True)
    for slug, kind in ART:
        render(svg_for(slug, kind), out / f"{slug}-{kind}.png")


def main():
    if sys.argv[1] == "--news":
        out = Path(sys.argv[2])
        out.mkdir(parents=True, exist_ok=True)
        body = moonlit_harbor()
        render(document(body, NEWS, band(NEWS, 120)),
               out / "winter-night.png")
        return
    write_game_art(Path(sys.argv[1]))


if __name__ == "__main__":
    main()

"""The brand mark: the launcher icon's raven, on the page's own night ground.

The geometry is the icon's (packaging/icon/make_icon.py), so the title bar
and the desktop show the same emblem; only the ground follows the tokens.
"""
import runpy
from pathlib import Path
from types import SimpleNamespace

ICON_SCRIPT = Path(__file__).resolve().parents[2] / "packaging" / "icon" / "make_icon.py"


def icon_geometry() -> SimpleNamespace:
    return SimpleNamespace(**runpy.run_path(str(ICON_SCRIPT)))


def svg(colours: dict) -> str:
    icon = icon_geometry()
    size = icon.SIZE
    corner = size * 0.22
    margin = size * 0.03
    side = size - 2 * margin
    border = size * 0.012
    cx, cy = icon.EYE_CENTRE
    ground_top = colours["--c-surface-hover"]
    ground_bottom = colours["--c-bg"]
    eye = colours["--c-bg"]
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">
  <title>Corvane</title>
  <defs>
    <linearGradient id="ground" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{ground_top}"/>
      <stop offset="1" stop-color="{ground_bottom}"/>
    </linearGradient>
    <linearGradient id="ember" x1="0.2" y1="0" x2="0.8" y2="1">
      <stop offset="0" stop-color="{icon.EMBER_LIGHT}"/>
      <stop offset="1" stop-color="{icon.EMBER_DARK}"/>
    </linearGradient>
  </defs>
  <rect x="{margin:g}" y="{margin:g}" width="{side:g}" height="{side:g}" rx="{corner:g}" fill="url(#ground)" stroke="{colours['--c-border']}" stroke-width="{border:g}"/>
  <g transform="translate({icon.SHIFT[0]} {icon.SHIFT[1]})">
    <path d="{icon.HEAD.strip()}" fill="url(#ember)"/>
    <path d="{icon.BEAK_LINE}" stroke="{eye}" stroke-width="10" stroke-linecap="round" fill="none"/>
    <circle cx="{cx}" cy="{cy}" r="{icon.EYE_RADIUS}" fill="{eye}"/>
  </g>
</svg>
"""

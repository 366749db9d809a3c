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
    return icon_geometry().svg(ground_top=colours["--c-surface-hover"], ground_bottom=colours["--c-bg"],
                               eye=colours["--c-bg"], border=colours["--c-border"])

#!/usr/bin/env python3
"""Writes the page's brand folder: design tokens, fonts, sounds, mark, icons, art.

Usage: make_brand.py OUT

OUT is served to the page as /brand. Everything is made here from the token
table, Debian's font packages, sox and the drawing scripts, so nothing
third-party is kept in the repository. The same inputs give the same bytes.

Reads: tools/brand/*.py, tools/brand/tokens.json, tools/demo/make_art.py,
packaging/icon/make_icon.py and the font files named in tokens.json.
"""
import importlib.util
import shutil
import sys
from pathlib import Path

# The build runs this from the source tree: leave no bytecode there.
sys.dont_write_bytecode = True

import fonts  # noqa: E402
import icons  # noqa: E402
import mark  # noqa: E402
import sounds  # noqa: E402
import tokens  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
ART_SCRIPT = ROOT / "tools" / "demo" / "make_art.py"


class BrandError(Exception):
    pass


def clear(out: Path) -> None:
    """Starts from an empty folder so that nothing stale is embedded; refuses a
    folder that holds anything but an earlier brand folder."""
    if not out.exists():
        return
    if any(out.iterdir()) and not (out / "tokens.css").is_file():
        raise BrandError(f"{out} is not empty and holds no earlier brand folder; not clearing it")
    shutil.rmtree(out)


def load_art_script():
    spec = importlib.util.spec_from_file_location("make_art", ART_SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def write_tokens(table: dict, out: Path) -> None:
    tokens.check_contrast(table)
    faces = fonts.write(table, out / "fonts")
    (out / "tokens.css").write_text(tokens.css(table, faces), encoding="utf-8", newline="\n")


def write_icons(out: Path) -> None:
    folder = out / "icons"
    folder.mkdir()
    for name in icons.SHAPES:
        (folder / f"{name}.svg").write_text(icons.svg(name), encoding="utf-8", newline="\n")


def build(out: Path) -> None:
    table = tokens.load()
    clear(out)
    out.mkdir(parents=True)
    write_tokens(table, out)
    sounds.write(out / "sounds")
    (out / "mark.svg").write_text(mark.svg(table["colours"]), encoding="utf-8", newline="\n")
    write_icons(out)
    load_art_script().write_game_art(out / "art")


def main(argv: list[str]) -> int:
    if argv[1:] in (["-h"], ["--help"]):
        print("usage: make_brand.py OUT")
        return 0
    # An option is never taken for the folder: the folder is cleared first.
    if len(argv) != 2 or argv[1].startswith("-"):
        print("usage: make_brand.py OUT", file=sys.stderr)
        return 2
    try:
        build(Path(argv[1]))
    except (BrandError, tokens.ContrastError, fonts.FontError, sounds.SoundError, OSError) as error:
        print(f"make_brand.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

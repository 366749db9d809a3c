#!/usr/bin/env python3
"""Writes the page's brand folder: design tokens, fonts, sounds, mark, icons, art.

Usage: make_brand.py OUT

OUT is served to the page as /brand. Everything is made here from the token
table, Debian's font packages, sox and the drawing scripts, so nothing
third-party is kept in the repository. The same inputs give the same bytes.

Reads: tools/brand/*.py, tools/brand/tokens.json, tools/demo/make_art.py,
packaging/icon/make_icon.py and the font files named in tokens.json.
"""
import runpy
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


def check_replaceable(out: Path) -> None:
    """The folder is replaced whole so that nothing stale is embedded; refuse a
    folder that holds anything but an earlier brand folder."""
    if out.exists() and any(out.iterdir()) and not (out / "tokens.css").is_file():
        raise BrandError(f"{out} is not empty and holds no earlier brand folder; not clearing it")


def write_game_art(out: Path) -> None:
    runpy.run_path(str(ART_SCRIPT))["write_game_art"](out)


def write_tokens(table: dict, out: Path) -> None:
    faces = fonts.write(table, out / "fonts")
    (out / "tokens.css").write_text(tokens.css(table, faces), encoding="utf-8", newline="\n")


def write_icons(out: Path) -> None:
    folder = out / "icons"
    folder.mkdir()
    for name in icons.SHAPES:
        (folder / f"{name}.svg").write_text(icons.svg(name), encoding="utf-8", newline="\n")


def write_all(table: dict, out: Path) -> None:
    write_tokens(table, out)
    sounds.write(out / "sounds")
    (out / "mark.svg").write_text(mark.svg(table["colours"]), encoding="utf-8", newline="\n")
    write_icons(out)
    write_game_art(out / "art")


def build(out: Path) -> None:
    """Makes the folder beside OUT and puts it in place only when every part
    is there, so that a failed run leaves the earlier folder, not half of one."""
    out = out.resolve()
    table = tokens.load()
    tokens.check_contrast(table)
    check_replaceable(out)
    partial = out.with_name(f".{out.name}.partial")
    shutil.rmtree(partial, ignore_errors=True)
    partial.mkdir(parents=True)
    try:
        write_all(table, partial)
    except BaseException:
        shutil.rmtree(partial, ignore_errors=True)
        raise
    if out.exists():
        shutil.rmtree(out)
    partial.rename(out)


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
    except (BrandError, tokens.ContrastError, fonts.FontError, sounds.SoundError, OSError,
            RuntimeError) as error:
        print(f"make_brand.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

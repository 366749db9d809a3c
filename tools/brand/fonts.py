"""The embedded fonts: copied from Debian's font packages, as WOFF2 when
woff2_compress is there (about 40 % of the size), else as they are."""
import shutil
import subprocess
from pathlib import Path

FORMATS = {".woff2": "woff2", ".otf": "opentype", ".ttf": "truetype"}


class FontError(Exception):
    pass


def faces(table: dict) -> list[tuple[str, str, Path]]:
    """(family, weight, source file) for every face of the table."""
    result = []
    for role in ("ui", "display"):
        entry = table["fonts"][role]
        for weight, source in entry["faces"].items():
            result.append((entry["family"], weight, Path(source)))
    return result


def write(table: dict, out: Path) -> list[str]:
    """Writes the font files to out and answers the @font-face rules, in the
    table's order, with urls relative to the style sheet beside out."""
    out.mkdir(parents=True, exist_ok=True)
    compressor = shutil.which("woff2_compress")
    copies = []
    for family, weight, source in faces(table):
        if not source.is_file():
            raise FontError(f"font file missing: {source} (install the package named in tokens.json)")
        copy = out / source.name
        shutil.copyfile(source, copy)
        copies.append((family, weight, copy))
    if compressor:
        compress(compressor, [copy for _, _, copy in copies])
    rules = []
    for family, weight, copy in copies:
        if compressor:
            copy.unlink()
            copy = copy.with_suffix(".woff2")
        rules.append(face_rule(family, weight, f"{out.name}/{copy.name}", FORMATS[copy.suffix]))
    return rules


def compress(compressor: str, files: list[Path]) -> None:
    # woff2_compress takes most of the script's time; run the files side by side.
    running = [(f, subprocess.Popen([compressor, str(f)], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)) for f in files]
    for f, process in running:
        _, err = process.communicate()
        if process.returncode != 0:
            raise FontError(f"woff2_compress failed on {f.name}: {err.decode(errors='replace').strip()}")


def face_rule(family: str, weight: str, url: str, form: str) -> str:
    return (f"@font-face {{\n  font-family: \"{family}\";\n  font-style: normal;\n"
            f"  font-weight: {weight};\n  font-display: swap;\n"
            f"  src: url(\"{url}\") format(\"{form}\");\n}}\n")

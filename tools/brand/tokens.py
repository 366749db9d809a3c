"""The design tokens: the table in tokens.json, its contrast check, tokens.css."""
import json
from pathlib import Path

TABLE = Path(__file__).with_name("tokens.json")

# Body text on the page is small; WCAG AA for normal text asks for 4.5:1.
MINIMUM_CONTRAST = 4.5

# Han characters differ by region, so each CJK language lists its own
# region's face first; the others follow for mixed text.
CJK_FIRST = {
    "ja": "Noto Sans CJK JP",
    "ko": "Noto Sans CJK KR",
    "zh-hans": "Noto Sans CJK SC",
    "zh-hant": "Noto Sans CJK TC",
}


class ContrastError(Exception):
    pass


def load(path: Path = TABLE) -> dict:
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def relative_luminance(hex_colour: str) -> float:
    digits = hex_colour.lstrip("#")
    if len(digits) != 6:
        raise ValueError(f"not a #rrggbb colour: {hex_colour}")
    def linear(channel: int) -> float:
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(int(digits[i:i + 2], 16)) for i in (0, 2, 4))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast_ratio(a: str, b: str) -> float:
    la, lb = sorted((relative_luminance(a), relative_luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def check_contrast(table: dict) -> list[tuple[str, str, float]]:
    """Every text/ground pair of the table with its ratio; raises on the first
    pair below AA, so that a colour change cannot ship unreadable text."""
    colours = table["colours"]
    results = []
    for text, ground in table["contrast"]:
        ratio = contrast_ratio(colours[text], colours[ground])
        if ratio < MINIMUM_CONTRAST:
            raise ContrastError(
                f"{text} {colours[text]} on {ground} {colours[ground]}: "
                f"contrast {ratio:.2f}:1, needs {MINIMUM_CONTRAST}:1")
        results.append((text, ground, ratio))
    return results


def font_stack(first: str, fallbacks: list[str]) -> str:
    return ", ".join(quote(name) for name in [first, *fallbacks])


def quote(family: str) -> str:
    return family if family in ("sans-serif", "serif", "monospace", "system-ui") else f'"{family}"'


def css(table: dict, font_faces: list[str]) -> str:
    """tokens.css: @font-face rules, the tokens on :root, and for each CJK
    language whose face is not already first, the font stacks reordered."""
    fonts = table["fonts"]
    lines = ["/* Made by tools/brand/make_brand.py; edit tools/brand/tokens.json instead. */", ""]
    lines += font_faces
    lines.append(":root {")
    for group in ("colours", "sizes", "effects"):
        for name, value in table[group].items():
            lines.append(f"  {name}: {value};")
    lines.append(f"  --font-ui: {font_stack(fonts['ui']['family'], fonts['fallbacks'])};")
    lines.append(f"  --font-display: {font_stack(fonts['display']['family'], fonts['fallbacks'])};")
    lines.append("}")
    for language, face in CJK_FIRST.items():
        fallbacks = [face] + [f for f in fonts["fallbacks"] if f != face]
        if fallbacks == fonts["fallbacks"]:
            continue
        lines.append("")
        lines.append(f":root:lang({language}) {{")
        lines.append(f"  --font-ui: {font_stack(fonts['ui']['family'], fallbacks)};")
        lines.append(f"  --font-display: {font_stack(fonts['display']['family'], fallbacks)};")
        lines.append("}")
    return "\n".join(lines) + "\n"

#!/usr/bin/env python3
"""Writes the texts the program shows without its page, in the page's languages.

Usage: native_texts.py OUTPUT.cpp STRINGS-FOLDER

Takes every key under "native." from the page's language tables (one JSON file
per language, named by its lower-case code), so that a message shown before
the page can load speaks the languages the page does. The output depends only
on the tables, so a rebuild writes the same bytes.
"""
import json
import pathlib
import sys

PREFIX = "native."


def literal(text: str) -> str:
    """A C++ UTF-8 string literal, escaped byte by byte."""
    escaped = "".join(chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\?' else f"\\{b:03o}"
                      for b in text.encode("utf-8"))
    return f'"{escaped}"'


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print("usage: native_texts.py OUTPUT.cpp STRINGS-FOLDER", file=sys.stderr)
        return 2
    rows = []
    for table in sorted(pathlib.Path(argv[2]).glob("*.json")):
        texts = json.loads(table.read_text(encoding="utf-8"))
        for key in sorted(k for k in texts if k.startswith(PREFIX)):
            rows.append(f"    {{{literal(table.stem)}, {literal(key[len(PREFIX):])}, "
                        f"{literal(texts[key])}}},")
    if not rows:
        print(f"native_texts.py: no {PREFIX} texts in {argv[2]}", file=sys.stderr)
        return 1
    body = "\n".join(rows)
    with open(argv[1], "w", encoding="utf-8", newline="\n") as out:
        out.write(f"""// Made by tools/strings/native_texts.py from the page's language tables.
#include "shell/native_texts.h"

namespace corvane {{

std::span<const NativeText> native_texts() {{
  static constexpr NativeText kTexts[] = {{
{body}
  }};
  return kTexts;
}}

}}  // namespace corvane
""")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

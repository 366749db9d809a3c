#!/usr/bin/env python3
"""Writes the full Unicode lower- and upper-case mappings as a C++ table.

Usage: make_case_table.py UnicodeData.txt SpecialCasing.txt OUTPUT

The simple mappings of UnicodeData.txt, replaced by the unconditional full
mappings of SpecialCasing.txt (so that U+00DF upper-cases to "SS"). Conditional
mappings are left out: the only one that is not tied to a language is the final
sigma, and both sigmas upper-case to U+03A3, so a key made by lower-casing and
then upper-casing does not depend on it.
"""
import sys


def read_simple(path):
    lower, upper = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 15:
                continue
            cp = int(fields[0], 16)
            if fields[12]:
                upper[cp] = [int(fields[12], 16)]
            if fields[13]:
                lower[cp] = [int(fields[13], 16)]
    return lower, upper


def read_special(path, lower, upper):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            # "code; lower; title; upper;" leaves one empty field at the end;
            # a condition list would fill it.
            if len(fields) != 5 or fields[4]:
                continue
            cp = int(fields[0], 16)
            lower[cp] = [int(x, 16) for x in fields[1].split()]
            upper[cp] = [int(x, 16) for x in fields[3].split()]


def table(name, mapping):
    rows = []
    for cp in sorted(mapping):
        to = mapping[cp]
        if to == [cp]:
            continue
        if len(to) > 3:
            sys.exit(f"mapping of U+{cp:04X} is longer than 3 code points")
        padded = to + [0] * (3 - len(to))
        rows.append("  {0x%X, %d, {0x%X, 0x%X, 0x%X}}," % (cp, len(to), *padded))
    return f"inline constexpr CaseMapping {name}[] = {{\n" + "\n".join(rows) + "\n};\n"


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    lower, upper = read_simple(sys.argv[1])
    read_special(sys.argv[2], lower, upper)
    text = ("// Made at build time from the Unicode Character Database; do not edit.\n"
            + table("kLowerCase", lower) + table("kUpperCase", upper))
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Packs square PNG renderings of the icon into one Windows .ico.

Usage: make_ico.py OUTPUT.ico IMAGE.png...

Each image is stored as it is: Windows reads PNG images inside an icon at
every size. The images are sorted by size, so the same inputs always make the
same bytes.
"""
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data: bytes, name: str) -> int:
    """The side of a square PNG, from its header."""
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        raise ValueError(f"{name} is not a PNG image")
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 1 <= width <= 256:
        raise ValueError(f"{name} is {width}x{height}; an icon's images are square, 1 to 256 pixels")
    return width


def ico(images: list[bytes], names: list[str]) -> bytes:
    sized = sorted((png_size(data, name), data) for data, name in zip(images, names))
    sides = [side for side, _ in sized]
    if len(set(sides)) != len(sides):
        raise ValueError("two images have the same size")
    header = struct.pack("<HHH", 0, 1, len(sized))
    offset = len(header) + 16 * len(sized)
    entries = b""
    for side, data in sized:
        # 256 is written as 0: the field is one byte.
        entries += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(data for _, data in sized)


def main(argv: list[str]) -> int:
    if len(argv) < 3:
        print("usage: make_ico.py OUTPUT.ico IMAGE.png...", file=sys.stderr)
        return 2
    images = []
    for name in argv[2:]:
        with open(name, "rb") as image:
            images.append(image.read())
    try:
        made = ico(images, argv[2:])
    except ValueError as error:
        print(f"make_ico.py: {error}", file=sys.stderr)
        return 1
    with open(argv[1], "wb") as out:
        out.write(made)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

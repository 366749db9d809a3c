#!/usr/bin/env python3
"""Writes a game release without the publishing tool: fixed-size chunks, each
compressed by the brotli program, one pack, and an unsigned manifest.json.

    write_release.py SOURCE-FOLDER OUTPUT-FOLDER
"""
import hashlib
import json
import os
import subprocess
import sys

CHUNK = 300_000


def main(source, output):
    chunks, files, known, pack = [], [], {}, bytearray()
    for folder, subfolders, names in os.walk(source):
        subfolders.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            indices = []
            for at in range(0, len(data), CHUNK):
                piece = data[at:at + CHUNK]
                digest = hashlib.sha256(piece).hexdigest()
                if digest not in known:
                    stream = subprocess.run(["brotli", "-c", "-q", "9"], input=piece,
                                            capture_output=True, check=True).stdout
                    known[digest] = len(chunks)
                    chunks.append([digest, len(piece), 0, len(pack), len(stream)])
                    pack += stream
                indices.append(known[digest])
            relative = os.path.relpath(path, source).replace(os.sep, "/")
            files.append([relative, len(data), hashlib.sha256(data).hexdigest(), indices])
    pack_name = hashlib.sha256(pack).hexdigest()
    os.makedirs(os.path.join(output, "packs"), exist_ok=True)
    with open(os.path.join(output, "packs", pack_name), "wb") as f:
        f.write(pack)
    manifest = {"format": 1, "game": "hollow", "edition": "base", "label": "2.0.0b",
                "variant": "linux", "exe": "Game.exe", "packs": [pack_name],
                "chunks": chunks, "files": files}
    with open(os.path.join(output, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f)


if __name__ == "__main__":
    main(*sys.argv[1:3])

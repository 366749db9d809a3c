#!/usr/bin/env python3
"""Makes the demo games' releases with the publishing tool: for each release a
source folder (the demo program under the game's name, its title and scene,
and data files), published in order so that later releases reuse the chunks
of earlier ones, as a studio's successive builds would.

    make_releases.py PUBLISH-TOOL GAME-PROGRAM SECRET-KEY WORK-FOLDER OUTPUT-FOLDER
"""
import json
import os
import random
import shutil
import subprocess
import sys

# game, edition, label, program name, title, scene version; the labels are
# those of the demo release feed (the last letter is the edition's)
RELEASES = [
    ("moonlit-harbor", "base", "0.0.5.0b", "MoonlitHarbor", "Moonlit Harbor", 1),
    ("moonlit-harbor", "base", "0.0.5.1b", "MoonlitHarbor", "Moonlit Harbor", 2),
    ("moonlit-harbor", "deluxe", "0.0.5.1d", "MoonlitHarbor", "Moonlit Harbor Deluxe", 2),
    ("ember-tide", "base", "0.0.2.0b", "EmberTide", "Ember Tide", 1),
]


def data_bytes(seed, size):
    """Deterministic, half random and half repetitive, like game assets."""
    rng = random.Random(seed)
    random_part = rng.randbytes(size // 2)
    return random_part + (b"tile " * (size // 10 + 1))[: size - len(random_part)]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def build_metadata(name, label, edition):
    """The build information the launcher recognises a game folder by: the
    game's name as its variant (the catalogue lists it), the edition as its
    channel, the whole game as its scope."""
    return json.dumps({"Variant": name, "NumericVersion": label[:-1], "DisplayLabel": label,
                       "Channel": edition, "BuildScope": "Complete"}).encode()


def make_source(folder, game, edition, label, name, title, version, program):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    # The studio's games are "{name}.exe" beside "{name}_Data" on every system.
    shutil.copy(program, os.path.join(folder, name + ".exe"))
    write(os.path.join(folder, name + "_Data", "StreamingAssets", "Meta", "build-metadata.json"),
          build_metadata(name, label, edition))
    write(os.path.join(folder, "data", "title.txt"), (title + "\n").encode())
    write(os.path.join(folder, "data", "scene.txt"),
          f"The harbour lights are lit (build {version}).\n".encode())
    world = bytearray(data_bytes(game, 6 * 1024 * 1024))
    if version > 1:  # the update patches one region and adds a map
        world[2 * 1024 * 1024: 2 * 1024 * 1024 + 65536] = data_bytes(game + "-patch", 65536)
        write(os.path.join(folder, "data", "maps", "reef.map"), data_bytes(game + "-reef", 200_000))
    write(os.path.join(folder, "data", "world.pak"), bytes(world))
    write(os.path.join(folder, "data", "music", "night.ogg"), data_bytes(game + "-music", 1_500_000))
    if edition == "deluxe":
        write(os.path.join(folder, "extras", "artbook.pdf"), data_bytes(game + "-artbook", 800_000))


def main(publish, program, secret, work, output):
    for game, edition, label, name, title, version in RELEASES:
        source = os.path.join(work, f"{game}-{label}")
        make_source(source, game, edition, label, name, title, version, program)
        subprocess.run([publish, "release", "--secret", secret, "--game", game, "--edition", edition,
                        "--label", label, "--variant", "linux-x64", "--exe", name + ".exe",
                        source, output], check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main(*sys.argv[1:6])

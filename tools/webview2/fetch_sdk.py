#!/usr/bin/env python3
"""Fetches the pinned WebView2 SDK into build/deps/webview2/VERSION.

The package comes from the NuGet source the machine's NuGet configuration
names (its v3 flat container), is checked against the SHA-256 the pin keeps,
and only the headers and the x64 loader DLL are unpacked. Does nothing when
that version is already unpacked from a package with the pinned hash.
"""
import hashlib
import json
import os
import pathlib
import shutil
import subprocess
import sys
import urllib.request
import xml.etree.ElementTree as ElementTree
import zipfile

PACKAGE = "microsoft.web.webview2"
MEMBERS = {
    "build/native/include/WebView2.h": "include/WebView2.h",
    "build/native/include/WebView2EnvironmentOptions.h": "include/WebView2EnvironmentOptions.h",
    "build/native/x64/WebView2Loader.dll": "x64/WebView2Loader.dll",
}


def read_pin(path):
    pin = {}
    for line in path.read_text().splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            key, _, value = line.partition(" ")
            pin[key] = value.strip()
    if "version" not in pin or "sha256" not in pin:
        sys.exit(f"fetch_sdk: {path} names no version or sha256")
    return pin["version"], pin["sha256"].lower()


def config_sources():
    """The service indexes of the enabled package sources, in the configuration's order."""
    home = pathlib.Path(os.environ.get("HOME", "~")).expanduser()
    candidates = [home / ".nuget/NuGet/NuGet.Config", home / ".nuget/NuGet/nuget.config"]
    for config in candidates:
        if not config.is_file():
            continue
        root = ElementTree.parse(config).getroot()
        disabled = {e.get("key") for e in root.iterfind("disabledPackageSources/add")
                    if (e.get("value") or "").lower() == "true"}
        found = [e.get("value") for e in root.iterfind("packageSources/add")
                 if e.get("key") not in disabled and (e.get("value") or "").startswith("http")]
        if found:
            return found
    if shutil.which("dotnet"):
        listed = subprocess.run(["dotnet", "nuget", "list", "source", "--format", "Short"],
                                capture_output=True, text=True, check=False).stdout
        found = [line.split()[1] for line in listed.splitlines()
                 if line.startswith("E ") and "http" in line]
        if found:
            return found
    sys.exit("fetch_sdk: the machine's NuGet configuration names no package source")


def flat_container(index_url):
    with urllib.request.urlopen(index_url, timeout=60) as answer:
        index = json.load(answer)
    for resource in index.get("resources", []):
        if str(resource.get("@type", "")).startswith("PackageBaseAddress/3.0.0"):
            return resource["@id"].rstrip("/") + "/"
    return None


def download(version, sha256, target):
    errors = []
    for source in config_sources():
        try:
            base = flat_container(source)
            if base is None:
                errors.append(f"{source}: no flat container")
                continue
            url = f"{base}{PACKAGE}/{version}/{PACKAGE}.{version}.nupkg"
            with urllib.request.urlopen(url, timeout=300) as answer:
                data = answer.read()
        except OSError as error:
            errors.append(f"{source}: {error}")
            continue
        got = hashlib.sha256(data).hexdigest()
        if got != sha256:
            sys.exit(f"fetch_sdk: the package's SHA-256 is {got}, the pin says {sha256}")
        target.write_bytes(data)
        return
    sys.exit("fetch_sdk: the package could not be fetched: " + "; ".join(errors))


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    version, sha256 = read_pin(root / "packaging/windows/webview2.pin")
    folder = root / "build/deps/webview2" / version
    stamp = folder / "package.sha256"
    if stamp.is_file() and stamp.read_text().strip() == sha256:
        return
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    package = folder.parent / f"{PACKAGE}.{version}.nupkg"
    if not package.is_file() or hashlib.sha256(package.read_bytes()).hexdigest() != sha256:
        download(version, sha256, package)
    with zipfile.ZipFile(package) as archive:
        for member, name in MEMBERS.items():
            out = folder / name
            out.parent.mkdir(parents=True, exist_ok=True)
            out.write_bytes(archive.read(member))
    stamp.write_text(sha256 + "\n")
    print(f"fetch_sdk: WebView2 SDK {version} in {folder}")


if __name__ == "__main__":
    main()

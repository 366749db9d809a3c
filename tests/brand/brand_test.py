"""The brand folder as the page loads it: run make_brand.py, then look at what it wrote.

Run: python3 -m unittest tests/brand/brand_test.py
"""
import copy
import filecmp
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "tools" / "brand" / "make_brand.py"
sys.dont_write_bytecode = True
sys.path.insert(0, str(SCRIPT.parent))
import tokens  # noqa: E402

ICONS = ("members", "globe", "discord", "patreon", "steam", "x", "youtube")
SOUND_SECONDS = {"click": (0.02, 0.06), "select": (0.05, 0.12), "play": (0.3, 0.5), "whoosh": (0.25, 0.45)}
ART = {  # file: (smallest width, smallest height)
    "moonlit-harbor-capsule.png": (460, 215), "moonlit-harbor-hero.png": (1600, 900),
    "moonlit-harbor-logo.png": (200, 60), "ember-tide-capsule.png": (460, 215),
    "ember-tide-hero.png": (1600, 900), "hollow-signal-capsule.png": (460, 215),
}
TOKENS = (
    ["--c-bg", "--c-bg-raised", "--c-surface", "--c-surface-hover", "--c-border", "--c-text",
     "--c-text-muted", "--c-accent", "--c-accent-text", "--c-danger", "--c-warning", "--c-success",
     "--c-focus", "--c-backdrop", "--radius-s", "--radius-m", "--radius-l", "--font-ui",
     "--font-display", "--text-xs", "--text-s", "--text-m", "--text-l", "--text-xl", "--text-hero",
     "--shadow-1", "--shadow-2", "--ease", "--dur-fast", "--dur-slow"]
    + [f"--space-{i}" for i in range(1, 7)])


def make_brand(out: Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(SCRIPT), str(out)], capture_output=True, text=True)


def samples(path: Path) -> list[float]:
    text = subprocess.run(["sox", str(path), "-t", "dat", "-"], capture_output=True, text=True,
                          check=True).stdout
    return [float(line.split()[1]) for line in text.splitlines() if not line.startswith(";")]


def soxi(flag: str, path: Path) -> str:
    return subprocess.run(["soxi", flag, str(path)], capture_output=True, text=True, check=True).stdout.strip()


class BrandFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="brand-test-")
        cls.out = Path(cls.work.name) / "brand"
        run = make_brand(cls.out)
        if run.returncode != 0:
            raise AssertionError(f"make_brand.py failed: {run.stderr}")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_tokens_css_defines_every_token_and_its_fonts_exist(self):
        css = (self.out / "tokens.css").read_text(encoding="utf-8")
        root = css[css.index(":root {"):]
        for name in TOKENS:
            self.assertRegex(root, rf"\n  {re.escape(name)}: [^;]+;", name)
        urls = re.findall(r'url\("([^"]+)"\)', css)
        self.assertTrue(urls)
        for url in urls:
            self.assertTrue((self.out / url).is_file(), url)
        self.assertLess(sum(f.stat().st_size for f in (self.out / "fonts").iterdir()), 2_500_000)

    def test_sounds_are_short_quiet_mono_vorbis_without_pops(self):
        for name, (shortest, longest) in SOUND_SECONDS.items():
            with self.subTest(name):
                path = self.out / "sounds" / f"{name}.ogg"
                self.assertEqual(soxi("-t", path), "vorbis")
                self.assertEqual(soxi("-c", path), "1")
                self.assertTrue(shortest <= float(soxi("-D", path)) <= longest)
                wave = samples(path)
                self.assertLess(max(abs(s) for s in wave), 0.3)
                # A sound that starts or stops away from zero is heard as a click.
                for edge in (wave[:4], wave[-4:]):
                    self.assertLess(max(abs(s) for s in edge), 0.01)

    def test_svgs_parse_and_icons_take_the_page_colour(self):
        mark = ElementTree.parse(self.out / "mark.svg").getroot()
        self.assertEqual(mark.tag, "{http://www.w3.org/2000/svg}svg")
        for name in ICONS:
            with self.subTest(name):
                text = (self.out / "icons" / f"{name}.svg").read_text(encoding="utf-8")
                icon = ElementTree.fromstring(text)
                self.assertEqual(icon.get("viewBox"), "0 0 24 24")
                self.assertIn("currentColor", text)
                self.assertNotRegex(text, r"#[0-9a-fA-F]{3,6}\b")

    def test_art_is_png_of_the_expected_size(self):
        self.assertEqual(sorted(p.name for p in (self.out / "art").iterdir()), sorted(ART))
        for name, (width, height) in ART.items():
            with self.subTest(name):
                data = (self.out / "art" / name).read_bytes()
                self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
                w, h = struct.unpack(">II", data[16:24])
                self.assertGreaterEqual((w, h), (width, height))
                self.assertLess(len(data), 600_000)
                self.assertNotIn(b"tIME", data)

    def test_second_run_writes_the_same_bytes(self):
        again = Path(self.work.name) / "again"
        self.assertEqual(make_brand(again).returncode, 0)
        files = sorted(p.relative_to(self.out) for p in self.out.rglob("*") if p.is_file())
        self.assertEqual(files, sorted(p.relative_to(again) for p in again.rglob("*") if p.is_file()))
        _, mismatch, errors = filecmp.cmpfiles(self.out, again, [str(f) for f in files], shallow=False)
        self.assertEqual((mismatch, errors), ([], []))


class Contrast(unittest.TestCase):
    def test_wcag_ratio(self):
        for a, b, ratio in [("#000000", "#ffffff", 21.0), ("#777777", "#777777", 1.0),
                            ("#767676", "#ffffff", 4.54)]:
            with self.subTest(a=a, b=b):
                self.assertAlmostEqual(tokens.contrast_ratio(a, b), ratio, places=2)

    def test_table_passes_and_a_dim_text_colour_fails(self):
        table = tokens.load()
        self.assertEqual(len(tokens.check_contrast(table)), len(table["contrast"]))
        dim = copy.deepcopy(table)
        dim["colours"]["--c-text-muted"] = "#4a4470"
        with self.assertRaisesRegex(tokens.ContrastError, "--c-text-muted"):
            tokens.check_contrast(dim)


class OutputFolder(unittest.TestCase):
    def test_refuses_to_clear_a_folder_that_is_not_a_brand_folder(self):
        with tempfile.TemporaryDirectory(prefix="brand-test-") as work:
            keep = Path(work) / "notes.txt"
            keep.write_text("mine")
            run = make_brand(Path(work))
            self.assertEqual(run.returncode, 1)
            self.assertIn("not clearing", run.stderr)
            self.assertTrue(keep.is_file())


if __name__ == "__main__":
    unittest.main()

"""The four interface sounds, synthesised with sox as quiet mono Ogg Vorbis.

Every sound starts and ends on a fade, so that no step in the wave is heard
as a pop. sox runs with -R (repeatable): no date in the file and fixed seeds
for the noise, so the same script writes the same bytes.
"""
import shutil
import subprocess
import tempfile
from pathlib import Path

RATE = "44100"
QUALITY = "3"  # Vorbis quality: plenty for soft sine tones, small files

# Peak levels in dBFS: the page plays these at 0.7-0.8 gain on top.
QUIET = "-18"
SOFT = "-15"


class SoundError(Exception):
    pass


def sox(*args: str) -> None:
    run = subprocess.run(["sox", "-R", "-V1", *args], capture_output=True, text=True)
    if run.returncode != 0:
        raise SoundError(f"sox {' '.join(args)}: {run.stderr.strip()}")


def tone(out: Path, seconds: float, frequency: float, overtone: float, attack: float,
         delay: float = 0.0) -> None:
    """A sine with its octave at `overtone` of its level (a two-channel synth
    folded to mono): a half-sine attack, then a decay to silence that starts
    at once, like a struck bell."""
    sox("-r", RATE, "-c", "2", "-n", str(out),
        "synth", f"{seconds}", "sine", f"{frequency}", "sine", f"{frequency * 2}",
        "remix", f"1v{1 - overtone:.2f},2v{overtone:.2f}",
        "fade", "h", f"{attack}", "fade", "l", "0", f"{seconds}", f"{seconds - attack:.4f}",
        "pad", f"{delay}")


def encoded(source: Path, out: Path, *effects: str) -> None:
    sox(str(source), "-c", "1", "-C", QUALITY, "--comment", "", str(out), *effects)


def click(out: Path, work: Path) -> None:
    # A dry tick: over in 40 ms, the decay long against a 1.5 ms attack.
    raw = work / "click.wav"
    tone(raw, 0.04, 1400, 0.15, attack=0.0015)
    encoded(raw, out, "lowpass", "5000", "norm", QUIET)


def select(out: Path, work: Path) -> None:
    # Slightly brighter and longer than the click, gliding up a little.
    raw = work / "select.wav"
    sox("-r", RATE, "-c", "2", "-n", str(raw),
        "synth", "0.08", "sine", "990:1100", "sine", "1485:1650",
        "remix", "1v0.75,2v0.25", "fade", "h", "0.004", "0.08", "0.07")
    encoded(raw, out, "lowpass", "6000", "norm", QUIET)


def play(out: Path, work: Path) -> None:
    # Two bell-like notes a fifth apart (E5 then B5), the second entering
    # while the first rings, in a small room.
    low, high = work / "low.wav", work / "high.wav"
    tone(low, 0.36, 659.25, 0.22, attack=0.006)
    tone(high, 0.30, 987.77, 0.18, attack=0.006, delay=0.11)
    mixed = work / "chime.wav"
    sox("-m", str(low), str(high), str(mixed))
    encoded(mixed, out, "reverb", "25", "50", "40", "trim", "0", "0.42",
            "fade", "t", "0", "0.42", "0.06", "norm", SOFT)


def whoosh(out: Path, work: Path) -> None:
    # A low band of brown noise ring-modulated by a rising sine: the band
    # moves up from about 500 Hz to 3 kHz, swelling and dying away. Taking the
    # lowest part off first keeps the sine itself from being heard as a whistle.
    raw = work / "whoosh.wav"
    sox("-r", RATE, "-c", "1", "-n", str(raw),
        "synth", "0.35", "brownnoise", "highpass", "150", "lowpass", "500",
        "synth", "0.35", "sine", "amod", "500:3000",
        "highpass", "300", "lowpass", "5000", "fade", "q", "0.12", "0.35", "0.2")
    encoded(raw, out, "norm", QUIET)


SOUNDS = {"click": click, "select": select, "play": play, "whoosh": whoosh}


def write(out: Path) -> None:
    if shutil.which("sox") is None:
        raise SoundError("sox not found (Debian packages sox and libsox-fmt-all)")
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="brand-sounds-") as work:
        for name, make in SOUNDS.items():
            make(out / f"{name}.ogg", Path(work))

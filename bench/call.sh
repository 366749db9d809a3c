#!/usr/bin/env bash
# A headless call as scripts and the other benchmarks make one: `corvane call
# get_settings` of a release build on a fresh profile, against `true`, both
# started the same way and one after the other, in a D-Bus session with no
# launcher running (a release build first asks the session bus whether a
# running launcher should answer the call). Prints each side's median time
# from the start to the exit and its peak resident memory (/usr/bin/time's
# maximum resident set size), the ratio, and the libraries the call loads.
# Goals: 30 ms and 15 MB.
#
#   bench/call.sh         RUNS=N runs of each side (default 50)
#   BENCH_TINY=1          a few runs, to see that it runs
#   BENCH_BUILD=FOLDER    a build folder whose launcher is built already (the
#                         figures are those of that build)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${BENCH_BUILD:-}" ]; then
  build=$(realpath "$BENCH_BUILD")
else
  scripts/setup >/dev/null
  cmake --preset release >/dev/null
  cmake --build --preset release --target corvane >/dev/null
  build=$PWD/build/release
fi

. bench/common.sh
bench_workspace
echo "load: $(uptime)"
export CORVANE_EXE="$build/src/corvane" RUNS="${RUNS:-${BENCH_TINY:+3}}"
export HOME=$work/profile XDG_CONFIG_HOME=$work/profile/.config XDG_DATA_HOME=$work/profile/.local/share
mkdir -p "$HOME"
dbus-run-session -- python3 - <<'PY'
import os, shutil, statistics, subprocess, tempfile, time

RUNS = int(os.environ["RUNS"] or 50)
CALL = [os.environ["CORVANE_EXE"], "call", "get_settings"]
TRUE = [shutil.which("true")]
QUIET = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
         (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]

def seconds(command):
    """From the start to the exit, started straight from here."""
    began = time.perf_counter()
    pid = os.posix_spawn(command[0], command, os.environ, file_actions=QUIET)
    _, status, _ = os.wait4(pid, 0)
    took = time.perf_counter() - began
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"failed: {' '.join(command)}")
    return took

def peak_mb(command):
    """The peak resident memory as /usr/bin/time reports it (measured from a
    small process of its own: this one's would count)."""
    with tempfile.NamedTemporaryFile("r") as out:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out.name, *command], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(out.read().split()[-1]) / 1024

def libraries(command):
    """The shared objects the dynamic loader maps for the command, at its
    start and later, each once."""
    env = dict(os.environ, LD_DEBUG="files")
    err = subprocess.run(command, env=env, capture_output=True, text=True).stderr
    return sorted({line.split("file=", 1)[1].split()[0] for line in err.splitlines()
                   if "file=" in line and ("needed by" in line or "dynamically loaded" in line)})

for command in (CALL, TRUE):  # the files in the page cache, the profile made
    seconds(command)
sides = {"corvane call get_settings": CALL, "true": TRUE}
times = {name: [] for name in sides}
peaks = {name: [] for name in sides}
for _ in range(RUNS):
    for name, command in sides.items():
        times[name].append(seconds(command))
        peaks[name].append(peak_mb(command))

for name in sides:
    print(f"{name + ':':27} {statistics.median(times[name]) * 1000:6.1f} ms "
          f"(fastest {min(times[name]) * 1000:.1f} ms), peak {max(peaks[name]):5.1f} MB "
          f"({RUNS} runs)")
call, true = statistics.median(times["corvane call get_settings"]), statistics.median(times["true"])
peak = max(peaks["corvane call get_settings"])
print(f"ratio (call / true): {call / true:.1f}x by the clock; goal: 30 ms and 15 MB"
      + ("" if call <= 0.030 and peak <= 15 else ", missed"))
loaded = libraries(CALL)
window = [name for name in loaded if any(part in name for part in ("gtk", "webkit", "corvane-window"))]
print(f"libraries loaded by the call: {len(loaded)}"
      + (f", the window's among them: {' '.join(window)}" if window else ", none of the window's"))
PY

#!/usr/bin/env bash
# The library scan with long lists: located folders in the settings, entries
# of the studio's registry file and Steam library folders, N of each kind in
# the proportions 2 : 4 : 1 (none of them a game, so each is looked at and
# answered with a problem or left out). `corvane call scan_installs` of the
# optimised build against `stat` looking up the same paths once each, the
# least any scan of them must do. Two sizes, so that the time per thousand
# entries shows whether the work grows with the lists or with their square.
# Prints each side's median seconds, the ratio (stat / launcher; above 1.0
# means the launcher is faster) and the milliseconds of CPU per thousand
# entries. BENCH_TINY=1: a few hundred entries.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}

. bench/common.sh
bench_build corvane
corvane=$build/src/corvane
bench_workspace
bench_cpu
echo "load: $(uptime)"

sizes=(5000 20000)
[ -z "${BENCH_TINY:-}" ] || sizes=(100 400)

# profile SIZE: a home of its own holding SIZE located folders, twice as many
# registry entries and half as many Steam libraries; their paths, one a line,
# into $work/paths-SIZE.
profile() {
  local size=$1 home=$work/home-$1
  python3 - "$home" "$size" "$work/paths-$size" <<'PY'
import json, os, sys
home, size, paths_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
located = [f"{home}/Added/{i}" for i in range(size)]
registry = {f"variant:G{i}": {"InstallationType": 2, "ExecutablePath": f"{home}/Registry/{i}/G.exe"}
            for i in range(size * 2)}
libraries = [f"{home}/Libraries/{i}" for i in range(size // 2)]
def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
write(f"{home}/.config/com.ashgrove.corvane/settings.json", json.dumps({"locatedDirs": located}))
write(f"{home}/.config/unity3d/Ashgrove/ag_registry.json", json.dumps(registry))
write(f"{home}/.local/share/Steam/steamapps/libraryfolders.vdf",
      '"libraryfolders"\n{\n' + "".join(f'\t"path"\t\t"{p}"\n' for p in libraries) + "}\n")
write(paths_file, "\n".join(located + [os.path.dirname(e["ExecutablePath"]) for e in registry.values()]
                            + libraries) + "\n")
PY
}

scan() {
  HOME=$work/home-$1 XDG_CONFIG_HOME=$work/home-$1/.config XDG_DATA_HOME=$work/home-$1/.local/share \
    "$corvane" call scan_installs '{"steamAppIds":[]}'
}
# stat reports every missing path; what counts is that it looked.
peer() { xargs -a "$work/paths-$1" stat -c %i -- >/dev/null 2>&1 || true; }

for size in "${sizes[@]}"; do
  profile "$size"
  entries=$((size + size * 2 + size / 2))
  echo "== $size located folders, $((size * 2)) registry entries, $((size / 2)) Steam libraries"
  scan "$size" | python3 -c 'import json,sys; a=json.loads(sys.stdin.readline()); assert not a["found"] and len(a["problems"]) == int(sys.argv[1]), a' "$size" \
    || { echo "the scan failed or found a game" >&2; exit 1; }
  timings=()
  for _ in $(seq "$runs"); do timings+=("$(timed scan "$size")"); done
  for _ in $(seq "$runs"); do timings+=("$(timed peer "$size")"); done
  printf '0 1 1.0 stat / launcher\n' | bench_report "$runs" launcher stat -- "${timings[@]}"
  python3 -c 'import statistics,sys; n=int(sys.argv[1]); c=statistics.median(float(u)+float(s) for _,u,s in (t.split() for t in sys.argv[2:]));
print("launcher: %.2f ms of CPU per thousand entries" % (c * 1e6 / n))' \
    "$entries" "${timings[@]:0:$runs}"
done

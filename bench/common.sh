# Pieces the game-folder benchmarks share, sourced by them from the project
# root: the tools they build, a work folder that goes away with the script,
# a 256 MB game shaped like the studio's, the development server, the peers
# (one Brotli tar archive, a casync chunk store) and the timing and report.

# Sets up the machine and builds the bench preset's TARGETS; checks the peers.
bench_build() {
  scripts/setup >/dev/null
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target "$@" >/dev/null
  for tool in curl brotli tar casync; do
    command -v "$tool" >/dev/null || { echo "$tool is needed as a peer" >&2; exit 1; }
  done
  build=build/bench
  publish=$build/tools/publish/corvane-publish
}

# $work: a temporary folder; whatever was started in it stops when the
# script ends, through a stop file or the processes themselves, and it goes.
bench_workspace() {
  work=$(mktemp -d)
  trap 'touch "$work/stop"; wait; rm -rf "$work"' EXIT
}

# bench_game ROOT PRODUCT LABEL: the game folder, as the studio ships one:
# compressible binary-like data, random data and many small files under
# PRODUCT_Data, the program PRODUCT.exe at the top, and the build metadata the
# launcher recognises a game folder by. The same arguments give the same
# files, apart from the random data.
bench_game() {
  python3 - "$@" <<'PY'
import json, os, random, struct, sys
root, product, label = sys.argv[1:4]
data = f"{root}/{product}_Data"
rng = random.Random(7)
def write(path, body):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(body)
# 112 MB of structured records: tables of numbers, names and padding, as game assets hold.
for i in range(7):
    records = bytearray()
    while len(records) < 16 * 1024 * 1024:
        records += struct.pack("<IfffH", rng.randrange(1 << 20), rng.random(), rng.random(), 0.0, rng.randrange(64))
        records += b"mesh_%05d\0\0\0" % rng.randrange(5000)
    write(f"{data}/Assets/bank{i}.pak", bytes(records[:16 * 1024 * 1024]))
# 96 MB of random data: compressed audio and video.
for i in range(6):
    write(f"{data}/Movies/movie{i}.bik", os.urandom(16 * 1024 * 1024))
# 48 MB in 3,000 small files: scripts, configuration, small textures.
for i in range(3000):
    size = 4096 + rng.randrange(28 * 1024)
    body = os.urandom(size // 2) + (b"local value = %d\n" % i) * (size // 34 + 1)
    write(f"{data}/Scripts/s{i % 30}/file{i}.lua", body[:size])
write(f"{root}/{product}.exe", os.urandom(2 * 1024 * 1024))
PY
  bench_game_label "$@"
}

# bench_game_label ROOT PRODUCT LABEL: the build metadata naming the release.
bench_game_label() {
  python3 - "$@" <<'PY'
import json, os, sys
root, product, label = sys.argv[1:4]
meta = f"{root}/{product}_Data/StreamingAssets/Meta/build-metadata.json"
os.makedirs(os.path.dirname(meta), exist_ok=True)
with open(meta, "w") as f:
    json.dump({"Variant": "x64", "NumericVersion": label[:-1], "DisplayLabel": label,
               "Channel": "stable", "BuildScope": "base"}, f)
PY
}

# bench_peer_sources GAME DATA NAME: the peers' copies of GAME on the server:
# DATA/NAME.tar.br (Brotli quality 5) and DATA/NAME.caidx with its chunks in
# the chunk store DATA/store (shared by every NAME).
bench_peer_sources() {
  tar -C "$1" -cf - . | brotli -q 5 -c >"$2/$3.tar.br"
  casync make --store="$2/store" "$2/$3.caidx" "$1" >/dev/null
}

# bench_server DATA: starts the development server on DATA; $base is its http address.
bench_server() {
  "$build/tools/devserver/corvane-devserver" --data "$1" --tls-dir "$work/tls" \
    --ready-file "$work/ready" --stop-file "$work/stop" >/dev/null &
  for _ in $(seq 100); do [ -s "$work/ready" ] && break; sleep 0.1; done
  base=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["http"])' "$work/ready")
}

# The peers, fetching NAME from the server into a new folder DEST.
bench_archive() { curl -sf "$base/$1.tar.br" | brotli -d -c | tar -C "$2" -xf -; }
bench_casync() { casync extract --store="$base/store" "$base/$1.caidx" "$2"; }
# ... with the files of the folder SEED used wherever their chunks fit.
bench_casync_seeded() { casync extract --store="$base/store" --seed="$3" "$base/$1.caidx" "$2"; }

# Each timing is "wall user system" in seconds; bash's `time` adds up every
# process of a pipeline, so CPU time compares the work each side does, which
# a machine busy with other things does not distort as much as the clock.
TIMEFORMAT='%R %U %S'
timed() {
  local took
  took=$({ time "$@" >/dev/null 2>&1; } 2>&1 | tail -1) || { echo "failed: $*" >&2; exit 1; }
  echo "$took"
}

# Fails unless the two folders hold the same files, byte for byte.
bench_same_files() {
  cmp -s <(cd "$1" && find . -type f -exec sha256sum {} + | sort -k2) \
         <(cd "$2" && find . -type f -exec sha256sum {} + | sort -k2) \
    || { echo "$1 differs from $2" >&2; exit 1; }
}

# bench_report N NAME... -- TIMING...: each side's median over its N timings
# (the sides' timings one after another, in the order of the names) with
# every run's clock time, the machine being shared and its load uneven; and the
# ratios given as "SIDE PEER GOAL TEXT" lines on standard input (sides by
# their index; the ratio is the peer's time over the side's).
bench_report() {
  python3 -c '
import statistics, sys
args = sys.argv[1:]
n, split = int(args[0]), args.index("--")
names, times = args[1:split], args[split + 1:]
sides = [[tuple(map(float, t.split())) for t in times[k * n:(k + 1) * n]] for k in range(len(names))]
wall = [statistics.median(r[0] for r in side) for side in sides]
cpu = [statistics.median(r[1] + r[2] for r in side) for side in sides]
width = max(len(name) for name in names) + 1
for name, w, c, side in zip(names, wall, cpu, sides):
    each = " (runs: %s)" % ", ".join("%.2f" % r[0] for r in side) if n > 1 else ""
    print("%-*s %7.2f s, %7.2f s of CPU%s" % (width, name + ":", w, c, each))
for line in sys.stdin:
    side, peer, goal, text = line.split(maxsplit=3)
    side, peer, goal = int(side), int(peer), float(goal)
    by_clock, by_cpu = wall[peer] / wall[side], cpu[peer] / cpu[side]
    print("%-44s %5.2fx by the clock, %5.2fx by CPU time (goal %.1fx%s)" % (
        text.strip() + ":", by_clock, by_cpu, goal, "" if by_clock >= goal else ", missed"))
' "$@"
}

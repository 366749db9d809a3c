#!/usr/bin/env bash
# Staging a 256 MB game (compressible binary-like data, random data and many
# small files) from the development server into an empty folder, checking
# every chunk and file hash and making the files durable, against two peers
# fetching the same folder from the same server:
#   - curl | brotli -d | tar x of the folder as one Brotli (quality 5) tar archive;
#   - casync extract from a chunk store of the folder (over HTTP).
# Prints each one's median seconds and the speed ratios (peer time / staging
# time; above 1.0 means staging is faster). Goals: >= 1.0 and >= 3.0.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}

scripts/setup >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench --target corvane-bench-engine corvane-publish corvane-devserver >/dev/null
engine=build/bench/bench/corvane-bench-engine
publish=build/bench/tools/publish/corvane-publish
for tool in curl brotli tar casync; do
  command -v "$tool" >/dev/null || { echo "$tool is needed as a peer" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'touch "$work/stop"; wait; rm -rf "$work"' EXIT

echo "making the game..."
python3 - "$work/game" <<'PY'
import os, random, struct, sys
root = sys.argv[1]
rng = random.Random(7)
def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
# 112 MB of structured records: tables of numbers, names and padding, as game assets hold.
for i in range(7):
    records = bytearray()
    while len(records) < 16 * 1024 * 1024:
        records += struct.pack("<IfffH", rng.randrange(1 << 20), rng.random(), rng.random(), 0.0, rng.randrange(64))
        records += b"mesh_%05d\0\0\0" % rng.randrange(5000)
    write(f"{root}/Data/Assets/bank{i}.pak", bytes(records[:16 * 1024 * 1024]))
# 96 MB of random data: compressed audio and video.
for i in range(6):
    write(f"{root}/Data/Movies/movie{i}.bik", os.urandom(16 * 1024 * 1024))
# 48 MB in 3,000 small files: scripts, configuration, small textures.
for i in range(3000):
    size = 4096 + rng.randrange(28 * 1024)
    body = os.urandom(size // 2) + (b"local value = %d\n" % i) * (size // 34 + 1)
    write(f"{root}/Data/Scripts/s{i % 30}/file{i}.lua", body[:size])
write(f"{root}/Game.exe", os.urandom(2 * 1024 * 1024))
PY
echo "game: $(du -sm "$work/game" | cut -f1) MB in $(find "$work/game" -type f | wc -l) files"

"$publish" keygen --public "$work/key.pub" --secret "$work/key" >/dev/null
"$publish" release --secret "$work/key" --game bench --edition base --label 1.0.0a --variant x64 \
  --exe Game.exe "$work/game" "$work/data" >/dev/null
tar -C "$work/game" -cf - . | brotli -q 5 -c >"$work/data/game.tar.br"
casync make --store="$work/data/store" "$work/data/game.caidx" "$work/game" >/dev/null

build/bench/tools/devserver/corvane-devserver --data "$work/data" --tls-dir "$work/tls" \
  --ready-file "$work/ready" --stop-file "$work/stop" >/dev/null &
for _ in $(seq 100); do [ -s "$work/ready" ] && break; sleep 0.1; done
base=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["http"])' "$work/ready")

# Each timing is "wall user system" in seconds; bash's `time` adds up every
# process of a pipeline, so CPU time compares the work each side does, which
# a machine busy with other things does not distort as much as the clock.
TIMEFORMAT='%R %U %S'
timed() { { time "$@" >/dev/null 2>&1; } 2>&1 | tail -1; }
archive() { curl -sf "$base/game.tar.br" | brotli -d -c | tar -C "$1" -xf -; }

stage_t=() archive_t=() casync_t=()
for run in $(seq "$runs"); do
  target="$work/run$run"
  mkdir -p "$target/archive"
  stage_t+=("$(timed "$engine" stage "$base" "$work/data/manifests/bench/1.0.0a.json" "$target/Game")")
  cmp <(cd "$target/Game.update/files" && find . -type f -exec sha256sum {} + | sort -k2) \
      <(cd "$work/game" && find . -type f -exec sha256sum {} + | sort -k2) >/dev/null \
    || { echo "staged files differ from the game" >&2; exit 1; }
  archive_t+=("$(timed archive "$target/archive")")
  casync_t+=("$(timed casync extract --store="$base/store" "$base/game.caidx" "$target/casync")")
  rm -rf "$target"
done

python3 - "${#stage_t[@]}" "${stage_t[@]}" "${archive_t[@]}" "${casync_t[@]}" <<'PY'
import statistics, sys
n = int(sys.argv[1])
runs = [[tuple(map(float, t.split())) for t in sys.argv[2 + k * n: 2 + (k + 1) * n]] for k in range(3)]
names = ["staging (chunks checked, files hashed and flushed)", "curl | brotli -d | tar x", "casync extract"]
wall = [statistics.median(r[0] for r in side) for side in runs]
cpu = [statistics.median(r[1] + r[2] for r in side) for side in runs]
for name, w, c in zip(names, wall, cpu):
    print("%-52s %6.2f s, %6.2f s of CPU" % (name + ":", w, c))
print("speed vs archive pipeline: %.2fx by the clock, %.2fx by CPU time (goal 1.0x)" % (wall[1] / wall[0], cpu[1] / cpu[0]))
print("speed vs casync:           %.2fx by the clock, %.2fx by CPU time (goal 3.0x)" % (wall[2] / wall[0], cpu[2] / cpu[0]))
PY

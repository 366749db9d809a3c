# Pieces the game-folder benchmarks share, sourced by them from the project
# root: the tools they build, a work folder that goes away with the script,
# a game (256 MB unless told) shaped like the studio's, the development server, the peers
# (one Brotli tar archive, a casync chunk store) and the timing and report.

# Sizes: BENCH_TINY=1 makes every game and document a few megabytes, so that
# a script runs through in seconds (the tests do so, to keep the scripts
# working; the figures then mean nothing). GAME_MB and GAME_FILES set the
# game's size and its number of small files directly.
if [ -n "${BENCH_TINY:-}" ]; then
  : "${GAME_MB:=2}" "${GAME_FILES:=30}"
fi

# Sets up the machine and builds the bench preset's TARGETS; checks the peers.
# BENCH_BUILD names a build folder whose tools are already built (the tests'
# own): then nothing is set up or built.
bench_build() {
  if [ -n "${BENCH_BUILD:-}" ]; then
    build=$(realpath "$BENCH_BUILD")
  else
    scripts/setup >/dev/null
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target "$@" >/dev/null
    build=$PWD/build/bench
  fi
  for tool in curl brotli tar casync; do
    command -v "$tool" >/dev/null || { echo "$tool is needed as a peer" >&2; exit 1; }
  done
  publish=$build/tools/publish/corvane-publish
  engine=$build/bench/corvane-bench-engine
}

# The processor's features that decide how fast SHA-256 and Brotli run, and
# what libgcrypt uses of them: machines of one kind differ. A run with
# CORVANE_BENCH_NO_SHA_EXT=1 keeps libgcrypt off the SHA extensions, to
# measure a machine without them on one that has them.
bench_cpu() {
  local model flags
  model=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
  flags=$(grep -m1 '^flags' /proc/cpuinfo)
  echo "cpu: $model, $(nproc) cores; sha_ni: $(grep -qw sha_ni <<<"$flags" && echo yes || echo no)," \
    "avx2: $(grep -qw avx2 <<<"$flags" && echo yes || echo no)"
  echo "libgcrypt: $("$engine" crypto)"
}

# $work: a temporary folder; whatever was started in it stops when the
# script ends, through a stop file or the processes themselves, and it goes.
bench_workspace() {
  work=$(mktemp -d)
  # The keyring of bench_sign_in watches a stop file of its own.
  trap 'touch "$work/stop"; [ ! -d "$work/keyring" ] || touch "$work/keyring/stop"; wait; rm -rf "$work"' EXIT
}

# bench_game ROOT PRODUCT LABEL: the game folder, as the studio ships one:
# compressible binary-like data, random data and many small files under
# PRODUCT_Data, the program PRODUCT.exe at the top, and the build metadata the
# launcher recognises a game folder by. GAME_MB (default 256) sets its size,
# GAME_FILES (default 3,000) its number of small files. The same arguments
# give the same files, apart from the random data.
bench_game() {
  GAME_MB=${GAME_MB:-256} GAME_FILES=${GAME_FILES:-3000} python3 - "$@" <<'PY'
import os, random, struct, sys
root, product, label = sys.argv[1:4]
total, small_files = int(os.environ["GAME_MB"]) << 20, int(os.environ["GAME_FILES"])
data = f"{root}/{product}_Data"
rng = random.Random(7)
def write(path, body):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(body)
def pieces(size, most=16 << 20):
    count = max(1, -(-size // most))
    return [size // count] * count
# 7/16 structured records (tables of numbers, names and padding, as game
# assets hold): one bank is made record by record, the others are it with
# the bytes renamed, so that each compresses alike and no two share a chunk.
records = bytearray()
banks = pieces(total * 7 // 16)
while len(records) < banks[0]:
    records += struct.pack("<IfffH", rng.randrange(1 << 20), rng.random(), rng.random(), 0.0, rng.randrange(64))
    records += b"mesh_%05d\0\0\0" % rng.randrange(5000)
for i, size in enumerate(banks):
    names = list(range(256))
    if i:
        rng.shuffle(names)
    write(f"{data}/Assets/bank{i}.pak", bytes(records[:size]).translate(bytes(names)))
# 6/16 random data: compressed audio and video.
for i, size in enumerate(pieces(total * 6 // 16)):
    write(f"{data}/Movies/movie{i}.bik", os.urandom(size))
# 3/16 in many small files: scripts, configuration, small textures.
mean = max(64, total * 3 // 16 // max(1, small_files))
for i in range(small_files):
    size = mean // 4 + rng.randrange(mean * 3 // 2)
    body = os.urandom(size // 2) + (b"local value = %d\n" % i) * (size // 34 + 1)
    write(f"{data}/Scripts/s{i % 30}/f{i // 3000}/file{i}.lua", body[:size])
write(f"{root}/{product}.exe", os.urandom(min(2 << 20, total // 128)))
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
               "Channel": "base", "BuildScope": "Complete"}, f)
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

# bench_sign_in PUBLIC_KEY: the launcher ($corvane) signed in to the server
# in a profile of its own, with a keyring on a private session bus for the
# session's refresh token, and a stand-in browser that follows the members
# area back to the launcher (the account approves at once). The library
# folder is $library; the launcher's log $log.
bench_sign_in() {
  profile=$work/profile library=$work/library
  export HOME=$profile USERPROFILE=$profile
  export XDG_CONFIG_HOME=$profile/.config XDG_DATA_HOME=$profile/.local/share
  mkdir -p "$XDG_CONFIG_HOME/com.ashgrove.corvane" "$work/keyring"
  printf '{"libraryDir":"%s"}' "$library" >"$XDG_CONFIG_HOME/com.ashgrove.corvane/settings.json"
  log=$XDG_DATA_HOME/com.ashgrove.corvane/logs/launcher.log
  dbus-run-session -- tests/support/secret_store_session.sh "$work/keyring" $$ &
  for _ in $(seq 200); do [ -s "$work/keyring/address" ] && break; sleep 0.1; done
  DBUS_SESSION_BUS_ADDRESS=$(cat "$work/keyring/address")
  export DBUS_SESSION_BUS_ADDRESS CORVANE_MEMBERS_BASE=$base CORVANE_PUBLISHER_KEY="$(cat "$1")"
  printf '#!/bin/sh\nexec curl -sfL -o /dev/null "$1"\n' >"$work/browser"
  chmod +x "$work/browser"
  export CORVANE_OPEN_WITH=$work/browser
  bench_dev account '{"approveAtOnce":true}'
  "$corvane" call sign_in '{"pages":{"done":"ok","cancelled":"no"}}' >/dev/null
}

# bench_dev ACTION JSON: the development server's own controls.
bench_dev() { curl -sf -X POST --data "$2" "$base/__dev/$1" >/dev/null; }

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

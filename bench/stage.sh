#!/usr/bin/env bash
# Staging a 256 MB game (sizes in bench/common.sh; compressible binary-like data, random data and many
# small files) from the development server into an empty folder, checking
# every chunk and file hash and making the files durable, against two peers
# fetching the same folder from the same server:
#   - curl | brotli -d | tar x of the folder as one Brotli (quality 5) tar archive;
#   - casync extract from a chunk store of the folder (over HTTP).
# Prints each one's median seconds and the speed ratios (peer time / staging
# time; above 1.0 means staging is faster). Goals: >= 1.0 and >= 3.0.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
runs=${RUNS:-3}

bench_build corvane-bench-engine corvane-publish corvane-devserver
bench_workspace
bench_cpu

echo "making the game..."
bench_game "$work/game" Bench 1.0.0e
echo "game: $(du -sm "$work/game" | cut -f1) MB in $(find "$work/game" -type f | wc -l) files"

"$publish" keygen --public "$work/key.pub" --secret "$work/key" >/dev/null
"$publish" release --secret "$work/key" --game bench --edition base --label 1.0.0e --variant x64 \
  --exe Bench.exe "$work/game" "$work/data" >/dev/null
bench_peer_sources "$work/game" "$work/data" game
bench_server "$work/data"

stage_t=() archive_t=() casync_t=()
for run in $(seq "$runs"); do
  target="$work/run$run"
  mkdir -p "$target/archive"
  stage_t+=("$(timed "$engine" stage "$base" "$work/data/manifests/bench/1.0.0e.json" "$target/Game")")
  bench_same_files "$target/Game.update/files" "$work/game"
  archive_t+=("$(timed bench_archive game "$target/archive")")
  casync_t+=("$(timed bench_casync game "$target/casync")")
  rm -rf "$target"
done

bench_report "$runs" "staging (chunks checked, files hashed and flushed)" \
  "curl | brotli -d | tar x" "casync extract" -- \
  "${stage_t[@]}" "${archive_t[@]}" "${casync_t[@]}" <<'EOF2'
0 1 1.0 speed vs archive pipeline
0 2 3.0 speed vs casync
EOF2

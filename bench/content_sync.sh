#!/usr/bin/env bash
# sync_content of a 32 MiB content package (eight entries of 4 MiB; with
# BENCH_TINY=1 of 64 KiB, as bench/common.sh describes) from the
# development server into an empty cache, against curl fetching the very same
# files (manifest, signature, eight entries) over one connection. Prints the
# median of each and their ratio (launcher / curl; 1.0 means as fast as curl).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}

. bench/common.sh
bench_build corvane corvane-publish corvane-devserver corvane-bench-engine
bench_workspace
bench_cpu
entry=${BENCH_TINY:+65536}
entry=${entry:-4194304}

# A package of exactly eight entries: the three documents padded with white space, five random blobs.
mkdir -p "$work/source/blob"
pad() { python3 -c 'import sys; t=sys.argv[2]; open(sys.argv[1],"w").write(t+" "*(int(sys.argv[3])-len(t)))' "$@" "$entry"; }
pad "$work/source/catalog.json" '{"games":[{"slug":"a","title":"A","capsule":"a.png","status":"available"}]}'
pad "$work/source/links.json" '{"links":[],"footer":[{"id":"help","label":"Help","url":"https://h"}]}'
pad "$work/source/launcher.json" '{"downloadPage":"https://d"}'
for i in 1 2 3 4 5; do head -c "$entry" /dev/urandom >"$work/source/blob/$i"; done
"$build/tools/publish/corvane-publish" keygen --public "$work/key.pub" --secret "$work/key" >/dev/null
"$build/tools/publish/corvane-publish" content --secret "$work/key" "$work/source" \
  "$work/data/launcher/content" >/dev/null

bench_server "$work/data"
export CORVANE_MEMBERS_BASE="$base" CORVANE_PUBLISHER_KEY="$(cat "$work/key.pub")"

urls=("$base/launcher/content/manifest.json" "$base/launcher/content/manifest.json.minisig")
for blob in "$work"/data/launcher/content/files/*; do
  urls+=("$base/launcher/content/files/$(basename "$blob")")
done

curl_args=()
for url in "${urls[@]}"; do curl_args+=(-o /dev/null "$url"); done

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

launcher_times=() curl_times=()
for _ in $(seq "$runs"); do
  home=$(mktemp -d -p "$work")
  start=$(now)
  HOME="$home" XDG_CONFIG_HOME="$home/c" XDG_DATA_HOME="$home/d" \
    "$build/src/corvane" call sync_content >/dev/null
  launcher_times+=($(($(now) - start)))

  start=$(now)
  curl -sf "${curl_args[@]}"
  curl_times+=($(($(now) - start)))
  rm -rf "$home"
done

launcher_ns=$(printf '%s\n' "${launcher_times[@]}" | median)
curl_ns=$(printf '%s\n' "${curl_times[@]}" | median)
awk -v l="$launcher_ns" -v c="$curl_ns" -v e="$entry" 'BEGIN {
  printf "content sync, %d KiB, cold cache", 8 * e / 1024
  printf " (median of '"$runs"'):\n"
  printf "  corvane sync_content  %8.1f ms\n", l / 1e6
  printf "  curl, same files      %8.1f ms\n", c / 1e6
  printf "  ratio corvane/curl    %8.2f\n", l / c }'

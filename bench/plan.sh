#!/usr/bin/env bash
# Parsing, validating and planning a fresh install of a 500,000-file manifest
# with 1,000,000 chunks, against Python's json module merely parsing the same
# file. Prints each one's median seconds and peak memory, and the ratio
# (launcher / python; below 1.0 means the launcher's whole job is faster than
# the peer's parse alone). Goal: at most 2 s and 500 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}

scripts/setup >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench --target corvane-bench-engine >/dev/null
engine=build/bench/bench/corvane-bench-engine

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$engine" manifest 500000 1000000 "$work/manifest.json"
echo "manifest: $(du -m "$work/manifest.json" | cut -f1) MB"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
field() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }

ours=() ours_mb=() peer=() peer_mb=()
for _ in $(seq "$runs"); do
  line=$("$engine" plan "$work/manifest.json")
  ours+=("$(field "$line" seconds)") ours_mb+=("$(field "$line" peakMB)")
  line=$(python3 - "$work/manifest.json" <<'PY'
import json, resource, sys, time
text = open(sys.argv[1], "rb").read()
start = time.monotonic()
json.loads(text)
print(json.dumps({"seconds": time.monotonic() - start,
                  "peakMB": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024}))
PY
)
  peer+=("$(field "$line" seconds)") peer_mb+=("$(field "$line" peakMB)")
done

o=$(printf '%s\n' "${ours[@]}" | median) om=$(printf '%s\n' "${ours_mb[@]}" | median)
p=$(printf '%s\n' "${peer[@]}" | median) pm=$(printf '%s\n' "${peer_mb[@]}" | median)
echo "launcher parse+validate+plan: ${o} s, peak ${om} MB (goal: 2 s, 500 MB)"
echo "python json.loads:            ${p} s, peak ${pm} MB"
python3 -c "import sys; print('ratio (launcher / python): %.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$o" "$p"

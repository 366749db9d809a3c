#!/usr/bin/env bash
# Parsing, validating and planning a fresh install of a 500,000-file manifest
# with 1,000,000 chunks, against Python's json module merely parsing the same
# file. Prints each one's median seconds and peak memory, and the ratio
# (launcher / python; below 1.0 means the launcher's whole job is faster than
# the peer's parse alone). Goal: at most 2 s and 500 MB. BENCH_TINY=1: 1,000 files.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}

. bench/common.sh
bench_build corvane-bench-engine
bench_workspace
bench_cpu
files=${BENCH_TINY:+1000}
"$engine" manifest "${files:-500000}" $((2 * ${files:-500000})) "$work/manifest.json"
echo "manifest: $(du -m "$work/manifest.json" | cut -f1) MB"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
field() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }

ours=() ours_cpu=() ours_mb=() peer=() peer_cpu=() peer_mb=()
for _ in $(seq "$runs"); do
  line=$("$engine" plan "$work/manifest.json")
  ours+=("$(field "$line" seconds)") ours_cpu+=("$(field "$line" cpuSeconds)")
  ours_mb+=("$(field "$line" peakMB)")
  line=$(python3 - "$work/manifest.json" <<'PY'
import json, resource, sys, time
text = open(sys.argv[1], "rb").read()
start, cpu = time.monotonic(), time.process_time()
json.loads(text)
print(json.dumps({"seconds": time.monotonic() - start, "cpuSeconds": time.process_time() - cpu,
                  "peakMB": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024}))
PY
)
  peer+=("$(field "$line" seconds)") peer_cpu+=("$(field "$line" cpuSeconds)")
  peer_mb+=("$(field "$line" peakMB)")
done

m() { printf '%s\n' "$@" | median; }
o=$(m "${ours[@]}") oc=$(m "${ours_cpu[@]}") om=$(m "${ours_mb[@]}")
p=$(m "${peer[@]}") pc=$(m "${peer_cpu[@]}") pm=$(m "${peer_mb[@]}")
echo "launcher parse+validate+plan: ${o} s (${oc} s of CPU), peak ${om} MB (goal: 2 s, 500 MB)"
echo "python json.loads:            ${p} s (${pc} s of CPU), peak ${pm} MB"
python3 -c "import sys; print('ratio (launcher / python): %.2f by the clock, %.2f by CPU time' % (float(sys.argv[1]) / float(sys.argv[2]), float(sys.argv[3]) / float(sys.argv[4])))" "$o" "$p" "$oc" "$pc"

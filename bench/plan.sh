#!/usr/bin/env bash
# Parsing, validating and planning a fresh install, against Python's json
# module merely parsing the same file, at two sizes: 500,000 files with
# 1,000,000 chunks (about 150 MB, over what the launcher fetches, so it
# measures throughput) and the largest manifest the launcher fetches (64 MiB).
# Prints each one's median seconds and peak memory, the ratio (launcher /
# python; below 1.0 means the launcher's whole job is faster than the peer's
# parse alone) and the time per million table entries at both sizes, which
# stays the same when the work is linear. Goals: 2 s and 500 MB for the first,
# 1 s for the second. FILES=N CHUNKS=M run one size only; BENCH_TINY=1 is
# FILES=1000.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}

. bench/common.sh
bench_build corvane-bench-engine
bench_workspace
bench_cpu
echo "load: $(uptime)"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
field() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }
m() { printf '%s\n' "$@" | median; }

# measure FILES CHUNKS GOAL_SECONDS
measure() {
  local files=$1 chunks=$2 goal=$3 file="$work/manifest-$1.json"
  "$engine" manifest "$files" "$chunks" "$file"
  local bytes
  bytes=$(stat -c %s "$file")
  echo "== $files files, $chunks chunks: manifest of $bytes bytes ($((bytes / 1048576)) MiB;" \
    "the launcher fetches at most 64 MiB)"
  local ours=() ours_cpu=() ours_mb=() ours_parse=() peer=() peer_cpu=() peer_mb=() line
  for _ in $(seq "$runs"); do
    line=$("$engine" plan "$file")
    ours+=("$(field "$line" seconds)") ours_cpu+=("$(field "$line" cpuSeconds)")
    ours_mb+=("$(field "$line" peakMB)") ours_parse+=("$(field "$line" parseSeconds)")
    line=$(python3 - "$file" <<'PY'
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
  local o oc om op p pc pm
  o=$(m "${ours[@]}") oc=$(m "${ours_cpu[@]}") om=$(m "${ours_mb[@]}") op=$(m "${ours_parse[@]}")
  p=$(m "${peer[@]}") pc=$(m "${peer_cpu[@]}") pm=$(m "${peer_mb[@]}")
  echo "launcher parse+validate+plan: ${o} s (${oc} s of CPU; ${op} s of it reading and validating)," \
    "peak ${om} MB (goal: ${goal} s${4:+, $4 MB})"
  echo "python json.loads:            ${p} s (${pc} s of CPU), peak ${pm} MB"
  python3 -c "import sys; o,p,oc,pc,n=map(float,sys.argv[1:]); print('ratio (launcher / python): %.2f by the clock, %.2f by CPU time; %.2f s of CPU per million entries' % (o/p, oc/pc, oc/(n/1e6)))" \
    "$o" "$p" "$oc" "$pc" "$((files + chunks))"
  rm -f "$file"
}

[[ -z ${BENCH_TINY:-} ]] || FILES=${FILES:-1000}
if [[ -n ${FILES:-} ]]; then
  measure "$FILES" "${CHUNKS:-$((FILES * 2))}" "-"
else
  measure 500000 1000000 2 500
  # Two chunks per file as above: about 318 bytes a file, just under 64 MiB in all.
  measure 210000 420000 1
fi

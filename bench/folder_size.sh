#!/usr/bin/env bash
# Folder size of a tree of 200,000 files: our count (on a pool thread) against du -s --apparent-size.
set -euo pipefail
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
python3 - "$data/tree" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(400):
    folder = os.path.join(root, f"d{d:03}", f"sub{d % 7}")
    os.makedirs(folder)
    for f in range(500):
        with open(os.path.join(folder, f"f{f:04}.txt"), "wb") as out:
            out.write(b"x" * ((d * 500 + f) % 4096))
PY
runs=5
# Warm the caches for both.
du -s --apparent-size "$data/tree" >/dev/null
SORVANDEL_BENCH_TREE="$data/tree" "$SORVANDEL_BENCH_BIN/bench_folder_size" --benchmark_min_time=0 >/dev/null

ours=$(SORVANDEL_BENCH_TREE="$data/tree" "$SORVANDEL_BENCH_BIN/bench_folder_size" \
  --benchmark_repetitions=$runs --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys; r=[b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type")=="iteration"]; print(min(r))')
best=""
for _ in $(seq $runs); do
  start=$(date +%s%N)
  du -s --apparent-size "$data/tree" >/dev/null
  end=$(date +%s%N)
  t=$(( (end - start) / 1000 ))
  if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
done
du_ms=$(python3 -c "print($best/1000)")
echo "files: 200000"
echo "ours (ms): $ours"
echo "du -s --apparent-size (ms): $du_ms"
python3 -c "print('ratio: %.2f' % ($ours/$du_ms))"

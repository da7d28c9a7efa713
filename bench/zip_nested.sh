#!/usr/bin/env bash
# Extracting archives of 250, 500, 1,000 and 2,000 folders nested one inside the other (a small file in
# each): the time per level shows whether the walk grows linearly with the depth. unzip, which resolves
# each entry's whole path, is timed beside ours on the two shallower archives only (at 2,000 levels it
# takes minutes).
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?}/bench_zip_nested
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-nested.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/timing.bash"
depths=(250 500 1000 2000)
for depth in "${depths[@]}"; do
  python3 - "$work/nested-$depth.zip" "$depth" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for level in range(1, int(sys.argv[2]) + 1):
        z.writestr('d/' * level, b'')
        z.writestr('d/' * level + 'f', b'x')
PY
done
SORVANDEL_BENCH_NESTED="$work" "$bin" --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    levels = int(b["levels"])
    print("ours: %5d levels %9.1f ms, %.3f ms per level" % (levels, b["real_time"], b["real_time"] / levels))'
for depth in 250 500; do
  sync; peer=$(run unzip -q "$work/nested-$depth.zip" -d "$work/peer-$depth")
  rm -rf "$work/peer-$depth"
  echo "unzip: $depth levels ${peer}s"
done

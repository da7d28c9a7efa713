#!/usr/bin/env bash
# Folder size of a tree of 200,000 files: our count (on a pool thread) against du -s --apparent-size.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?}/bench_folder_size
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-folder-size.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/timing.bash"
source "$(dirname "$0")/sample_tree.bash"
make_sample_tree "$work/tree"
quiet() { "$@" >/dev/null; }

# Warm the caches for both, then take the best of five runs of each.
quiet du -s --apparent-size "$work/tree"
SORVANDEL_BENCH_TREE="$work/tree" quiet "$bin" --benchmark_min_time=0
ours=$(SORVANDEL_BENCH_TREE="$work/tree" "$bin" --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys; print(min(b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type") == "iteration") / 1000)')
peer=()
for i in 1 2 3 4 5; do peer+=("$(run quiet du -s --apparent-size "$work/tree")"); done
p=$(printf '%s\n' "${peer[@]}" | best)
echo "files: 200000  ours: ${ours}s  du -s --apparent-size: ${p}s"
echo "ratio: $(quotient "$ours" "$p")"

#!/usr/bin/env bash
# Copies a tree of 200,000 small files in 2,000 folders through the operation queue and with cp -r, on
# the same volume, in the same run. The queued copy flushes the tree once at the end (syncfs); "cp -r;
# sync" is timed too. Prints the best of SORVANDEL_BENCH_RUNS runs of each (default 3).
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?}/bench_transfer_queue
runs=${SORVANDEL_BENCH_RUNS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-copy-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/timing.bash"
mkdir "$work/tree"
make_small_file_tree "$work/tree"
sync

ours=(); peer=(); peer_sync=()
for _ in $(seq "$runs"); do
  rm -rf "$work/a" "$work/b" "$work/c"; mkdir "$work/c"; sync
  peer+=("$(run cp -r "$work/tree" "$work/a")")
  rm -rf "$work/a"; sync
  peer_sync+=("$(run sh -c "cp -r '$work/tree' '$work/b' && sync")")
  rm -rf "$work/b"; sync
  ours+=("$(run "$bin" --copy "$work/tree" "$work/c")")
  [ "$(find "$work/c/tree" -type f | wc -l)" -eq 200000 ] || { echo "copy incomplete"; exit 1; }
done
o=$(printf '%s\n' "${ours[@]}" | best)
p=$(printf '%s\n' "${peer[@]}" | best)
ps=$(printf '%s\n' "${peer_sync[@]}" | best)
echo "queued copy: ${o}s  cp -r: ${p}s  cp -r+sync: ${ps}s"
echo "ratio against cp -r+sync: $(quotient "$o" "$ps")"
echo "ratio: $(quotient "$o" "$p")"

#!/usr/bin/env bash
# Copies a tree of 200,000 small files in 2,000 folders with the copy engine and with cp -r, on the same
# volume, in the same run. The engine flushes the tree once at the end (syncfs); "cp -r; sync" is timed too.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?}/bench_copy_engine
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-copy-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
payload=$(head -c 512 /dev/zero | tr '\0' x)
for d in $(seq -w 0 1999); do
  mkdir "$work/tree/folder-$d"
  for f in $(seq -w 0 99); do printf '%s' "$payload" > "$work/tree/folder-$d/file-$f.txt"; done
done
sync

source "$(dirname "$0")/timing.bash"
ours=(); peer=(); peer_sync=()
for i in 1 2 3; do
  rm -rf "$work/a" "$work/b" "$work/c"; sync
  peer+=("$(run cp -r "$work/tree" "$work/a")")
  rm -rf "$work/a"; sync
  peer_sync+=("$(run sh -c "cp -r '$work/tree' '$work/b' && sync")")
  rm -rf "$work/b"; sync
  ours+=("$(run "$bin" --copy "$work/tree" "$work/c")")
  [ "$(find "$work/c" -type f | wc -l)" -eq 200000 ] || { echo "copy incomplete"; exit 1; }
done
o=$(printf '%s\n' "${ours[@]}" | best)
p=$(printf '%s\n' "${peer[@]}" | best)
ps=$(printf '%s\n' "${peer_sync[@]}" | best)
echo "engine: ${o}s  cp -r: ${p}s  cp -r+sync: ${ps}s"
echo "ratio against cp -r+sync: $(quotient "$o" "$ps")"
echo "ratio: $(quotient "$o" "$p")"

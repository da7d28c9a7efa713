#!/usr/bin/env bash
# Moves a tree of 200,000 small files in 2,000 folders to another volume (a tmpfs this script mounts)
# through the operation queue and with mv, in the same run: each copies, then removes the source. Before
# each run the source is made again from a template (not timed). Needs the right to mount (root); skipped
# otherwise. Prints the best of SORVANDEL_BENCH_RUNS runs of each (default 3).
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?}/bench_transfer_queue
runs=${SORVANDEL_BENCH_RUNS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-move-tree.XXXXXX")
mkdir "$work/other"
if ! mount -t tmpfs -o size=2g tmpfs "$work/other" 2>/dev/null; then
  rm -rf "$work"
  echo "skipped: a tmpfs cannot be mounted here (the move needs a second volume)"
  exit 0
fi
trap 'umount -l "$work/other"; rm -rf "$work"' EXIT
source "$(dirname "$0")/timing.bash"
mkdir "$work/template"
make_small_file_tree "$work/template"
fresh_source() { rm -rf "$work/other/tree" "$work/tree"; cp -r "$work/template" "$work/tree"; sync; }
ours=(); peer=()
for _ in $(seq "$runs"); do
  fresh_source
  peer+=("$(run mv "$work/tree" "$work/other/")")
  fresh_source
  ours+=("$(run "$bin" --move "$work/tree" "$work/other")")
  [ ! -e "$work/tree" ] || { echo "the source was not removed"; exit 1; }
  [ "$(find "$work/other/tree" -type f | wc -l)" -eq 200000 ] || { echo "move incomplete"; exit 1; }
done
o=$(printf '%s\n' "${ours[@]}" | best)
p=$(printf '%s\n' "${peer[@]}" | best)
echo "queued move: ${o}s  mv: ${p}s"
echo "ratio: $(quotient "$o" "$p")"

#!/usr/bin/env bash
# Copies one 1 GiB file through the operation queue (partial name, chunked copy, metadata, flush, move
# into place) and with cp, on the same volume, in the same run. The queued copy flushes the copy to the
# device before it reports success (a copy moved into place must survive a crash); cp does not, so
# "cp; sync" is timed too. Prints the best of SORVANDEL_BENCH_RUNS runs of each (default 3).
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?}/bench_transfer_queue
runs=${SORVANDEL_BENCH_RUNS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-copy-large.XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/source.bin"
sync

source "$(dirname "$0")/timing.bash"
ours=(); peer=(); peer_sync=()
for _ in $(seq "$runs"); do
  rm -rf "$work/a" "$work/b" "$work/c"; mkdir "$work/c"; sync
  peer+=("$(run cp "$work/source.bin" "$work/a")")
  rm -f "$work/a"; sync
  peer_sync+=("$(run sh -c "cp '$work/source.bin' '$work/b' && sync")")
  rm -f "$work/b"; sync
  ours+=("$(run "$bin" --copy "$work/source.bin" "$work/c")")
  cmp -s "$work/source.bin" "$work/c/source.bin" || { echo "copy differs"; exit 1; }
done
o=$(printf '%s\n' "${ours[@]}" | best)
p=$(printf '%s\n' "${peer[@]}" | best)
ps=$(printf '%s\n' "${peer_sync[@]}" | best)
echo "queued copy: ${o}s  cp: ${p}s  cp+sync: ${ps}s"
echo "ratio against cp+sync: $(quotient "$o" "$ps")"
echo "ratio: $(quotient "$o" "$p")"

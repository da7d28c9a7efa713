#!/usr/bin/env bash
# Select-all of a folder of 50,000 files, copy, and paste into another folder through the workspace:
# main-thread time of each command and the longest main-thread stall (goal: none over one frame), with
# `cp -r` of the same files timed in the same run. SORVANDEL_BENCH_ITEMS sets the count.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_transfer_commands
count=${SORVANDEL_BENCH_ITEMS:-50000}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-transfer.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/source" "$work/destination" "$work/cp"
python3 - "$work/source" "$count" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    with open(os.path.join(folder, "file%05d.txt" % i), "w") as f:
        f.write("x" * (i % 512))
PY
sync
start=$(date +%s.%N)
cp -r "$work/source/." "$work/cp/"
sync
cp_seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
out=$(HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$bin" "$work/source" "$work/destination")
echo "$out" | grep -v '^paste_seconds'
ours=$(echo "$out" | awk '/^paste_seconds/ { print $2 }')
echo "cp -r of the same files: ${cp_seconds} s"
echo "paste / cp ratio: ratio: $(awk -v a="$ours" -v b="$cp_seconds" 'BEGIN { printf "%.2f", a / b }')"

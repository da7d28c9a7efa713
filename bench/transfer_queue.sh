#!/usr/bin/env bash
# Pause latency (goal: at most 100 ms) and rate-estimate accuracy (goal: within 10 % after 3 s) of a
# queued copy of one large file, with `cp` of the same file timed in the same run for scale.
# SORVANDEL_BENCH_SIZE_MB sets the file size (default 1024).
set -euo pipefail
size_mb=${SORVANDEL_BENCH_SIZE_MB:-1024}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-queue.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/dst" "$work/cp"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom > "$work/big"
sync

start=$(date +%s.%N)
cp "$work/big" "$work/cp/big"
sync
cp_seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
rm -f "$work/cp/big"

out=$(SORVANDEL_BENCH_SOURCE="$work/big" SORVANDEL_BENCH_DESTINATION="$work/dst" \
  "$SORVANDEL_BENCH_BIN/bench_transfer_queue" --benchmark_format=json)
value() { echo "$out" | python3 -c "import json,sys; b=json.load(sys.stdin)['benchmarks'][0]; print(b.get('$1', b.get('error_message', 'n/a')))"; }
echo "file: ${size_mb} MiB; cp: ${cp_seconds} s; queued copy (pauses excluded): $(value copy_seconds_without_pauses) s"
echo "pause latency: median $(value pause_latency_median_ms) ms, max $(value pause_latency_max_ms) ms over $(value pauses) pauses"
echo "pause ratio (max latency / 100 ms goal): ratio: $(awk -v l="$(value pause_latency_max_ms)" 'BEGIN { printf "%.3f", l / 100 }')"
echo "rate after 3 s: estimate $(value rate_estimate_MBps) MB/s, measured $(value rate_measured_MBps) MB/s"
echo "rate ratio (estimate / measured, goal 0.9-1.1): ratio: $(value rate_ratio)"

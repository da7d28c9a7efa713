#!/usr/bin/env bash
# Recursive name search over 200,000 files in 2,000 folders against `find DIR -iname '*q*'`, same data,
# same run (warm cache for both). Prints the time to the first progress report, the cancel latency and the
# ratio of our search time to find's.
set -euo pipefail
bin="$SORVANDEL_BENCH_BIN/bench_search"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$bin" prepare "$data/tree"

# Warm the cache, then take the median of five runs of find.
find "$data/tree" -iname '*q*' >/dev/null
times=()
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  find "$data/tree" -iname '*q*' >/dev/null
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000 )))
done
find_us=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
found=$(find "$data/tree" -iname '*q*' | wc -l)

ours=$("$bin" run "$data/tree" q)
echo "$ours"
search_ms=$(echo "$ours" | awk '/^search_ms/ {print $2}')
first_ms=$(echo "$ours" | awk '/^first_progress_ms/ {print $2}')
echo "find: ${found} hits, $(awk -v u="$find_us" 'BEGIN {printf "%.1f", u / 1000}') ms"
echo "first progress: $(awk -v f="$first_ms" -v s="$search_ms" 'BEGIN {printf "%.3f", f / s}') of the total"
echo "ratio: $(awk -v s="$search_ms" -v u="$find_us" 'BEGIN {printf "%.2f", s * 1000 / u}')"

#!/usr/bin/env bash
# Lists a folder of 100,000 empty files (every fiftieth hidden, all included) into file items and compares
# the whole program with `ls -f -l` on the same folder (both best of 5, caches warm); also times sorting
# the items by name (a sorted copy, the order alone, and the listed items moved into order) and the change set between two listings that differ in 1 %, in-process, and reports
# the resident memory per listed item.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_listing
count=${LISTING_COUNT:-100000}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-listing.XXXXXX")
trap 'rm -rf "$work"' EXIT
folder="$work/folder"
mkdir "$folder"
python3 - "$folder" "$count" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    name = (".hidden%06d" if i % 50 == 0 else "file%06d.txt") % i
    os.close(os.open(os.path.join(folder, name), os.O_CREAT | os.O_WRONLY, 0o644))
PY

source "$(dirname "$0")/timing.bash"
[ "$("$bin" --list "$folder")" -eq "$count" ] || { echo "listing incomplete"; exit 1; }
ls -f -l "$folder" > /dev/null
ours=(); peer=()
for _ in 1 2 3 4 5; do
  peer+=("$(run sh -c "ls -f -l '$folder' > /dev/null")")
  ours+=("$(run sh -c "'$bin' --list '$folder' > /dev/null")")
done
o=$(printf '%s\n' "${ours[@]}" | best)
p=$(printf '%s\n' "${peer[@]}" | best)

json=$("$bin" "$folder" --benchmark_format=json 2>/dev/null)
read -r list_ms sort_ms order_ms moving_ms change_ms <<<"$(python3 -c '
import json, sys
d = json.loads(sys.stdin.read())
t = {b["name"].split("/")[0]: b["real_time"] for b in d["benchmarks"]}
print(t["BM_ListFolder"], t["BM_SortByName"], t["BM_SortOrderByName"], t["BM_SortByNameMovingItems"],
      t["BM_ChangeSetOnePercent"])
' <<<"$json")"

echo "entries: $count"
echo "program listing into file items: ${o}s  ls -f -l: ${p}s"
echo "in-process listing: ${list_ms} ms  sort by name: ${sort_ms} ms ($(quotient "$sort_ms" "$list_ms") of the listing)"
echo "  sort order only: ${order_ms} ms ($(quotient "$order_ms" "$list_ms"))  items moved into order: ${moving_ms} ms ($(quotient "$moving_ms" "$list_ms"))"
echo "change set, 1 % differing: ${change_ms} ms ($(quotient "$change_ms" "$list_ms") of the listing)"
"$bin" --memory "$folder"
echo "ratio: $(quotient "$o" "$p")"

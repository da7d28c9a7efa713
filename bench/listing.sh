#!/usr/bin/env bash
# Lists a folder of 100,000 empty files (some hidden, all included) into file items and compares with
# `ls -f -l` on the same folder; also times sorting the items by name and the change set between two
# listings that differ in 1 %, and reports the memory per listed item.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_listing
count=${LISTING_COUNT:-100000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
folder="$dir/folder"
mkdir "$folder"
python3 - "$folder" "$count" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    name = (".hidden%06d" if i % 50 == 0 else "file%06d.txt") % i
    os.close(os.open(os.path.join(folder, name), os.O_CREAT | os.O_WRONLY, 0o644))
PY

# Warm the dentry and inode caches once for both tools.
ls -f -l "$folder" > /dev/null

best_ls=""
for _ in 1 2 3 4 5; do
  start=$(date +%s.%N)
  ls -f -l "$folder" > /dev/null
  end=$(date +%s.%N)
  t=$(echo "($end - $start) * 1000" | bc -l)
  if [ -z "$best_ls" ] || (( $(echo "$t < $best_ls" | bc -l) )); then best_ls=$t; fi
done

json=$("$bin" "$folder" --benchmark_format=json 2>/dev/null)
read -r list_ms sort_ms change_ms <<<"$(python3 -c '
import json, sys
d = json.loads(sys.stdin.read())
t = {b["name"].split("/")[0]: b["real_time"] for b in d["benchmarks"]}
print(t["BM_ListFolder"], t["BM_SortByName"], t["BM_ChangeSetOnePercent"])
' <<<"$json")"

printf 'entries: %d\n' "$count"
printf 'ls -f -l (best of 5): %.1f ms\n' "$best_ls"
printf 'listing into file items (mean of 5): %.1f ms\n' "$list_ms"
printf 'sort by name: %.1f ms (%.2f of the listing)\n' "$sort_ms" "$(echo "$sort_ms / $list_ms" | bc -l)"
printf 'change set, 1 %% differing: %.1f ms (%.2f of the listing)\n' "$change_ms" "$(echo "$change_ms / $list_ms" | bc -l)"
"$bin" --memory "$folder"
printf 'ratio: %.2f\n' "$(echo "$list_ms / $best_ls" | bc -l)"

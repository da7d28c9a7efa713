#!/usr/bin/env bash
# Opens a folder of 100,000 files as a column (first rows shown, then all rows settled with the shown rows'
# icons), changes the selection in that column, and holds Down across 500 folders (listings started and
# cancelled, the most under way at once, memory growth); then the resident memory with the column shown.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_column_view
json=$("$bin" --benchmark_format=json 2>/dev/null)
python3 -c '
import json, sys
d = json.loads(sys.stdin.read())
t = {b["name"].split("/")[0]: b for b in d["benchmarks"]}
o = t["BM_OpenLargeColumn"]
print("column of 100,000 files: first rows %.1f ms, all rows settled %.1f ms" % (o["first_rows_ms"], o["settled_ms"]))
s = t["BM_SelectionChangeInLargeColumn"]
print("selection change in that column: %.2f ms mean, %.2f ms longest" % (s["real_time"], s["longest_ms"]))
h = t["BM_HoldDownAcrossFolders"]
print("Down across 500 folders: %d listings started, %d cancelled, at most %d under way, %d columns left, "
      "resident +%.1f MiB, %.0f ms" % (h["listings_started"], h["listings_cancelled"], h["most_under_way"],
      h["columns_left"], h["resident_growth_mib"], h["real_time"]))
' <<<"$json"
"$bin" --memory

#!/usr/bin/env bash
# Applies a listing of 100,000 items to the icon view (model and grid, offscreen) and reports the time
# until the grid is laid out and the first screen painted, a one-item change in it (a row change, never a
# reload), the longest repaint while scrolling from top to bottom, and the resident memory.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_icon_view
json=$("$bin" --benchmark_format=json 2>/dev/null)
python3 -c '
import json, sys
d = json.loads(sys.stdin.read())
t = {b["name"].split("/")[0]: b for b in d["benchmarks"]}
print("apply 100,000 items (grid laid out, first paint): %.1f ms" % t["BM_ApplyListing"]["real_time"])
print("one-item change in that listing: %.2f ms" % t["BM_OneItemChange"]["real_time"])
print("scrolling top to bottom, longest repaint: %.2f ms" % t["BM_ScrollTopToBottom"]["longest_ms"])
' <<<"$json"
"$bin" --memory

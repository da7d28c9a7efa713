#!/usr/bin/env bash
# The real window with 20,000 selected files (offscreen): the main thread's time for a right press until
# the item menu is built (goal: one frame, 16 ms) and until the window is idle again, for select-all, and
# for the menu closing.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_window_right_click
json=$("$bin" --benchmark_format=json 2>/dev/null)
python3 -c '
import json, sys
d = json.loads(sys.stdin.read())
runs = {x["name"].split("/")[0]: x for x in d["benchmarks"]}
b = runs["BM_RightClickOn20000Selected"]
print("right press with 20,000 selected until the menu is built: %.1f ms mean, %.1f ms longest (goal 16 ms)" % (b["real_time"], b["longest_ms"]))
print("  until the window is idle again: %.1f ms mean, %.1f ms longest" % (b["idle_ms"], b["longest_idle_ms"]))
for name, what in (("BM_SelectAll20000", "select-all of 20,000"), ("BM_MenuClosesOver20000Selected", "the menu closing over 20,000 selected")):
    b = runs[name]
    print("%s until idle: %.1f ms mean, %.1f ms longest" % (what, b["real_time"], b["longest_ms"]))
' <<<"$json"

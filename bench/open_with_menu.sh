#!/usr/bin/env bash
# The item menu with 20,000 selected files (offscreen): the main thread's stall from the right-click to the
# shown menu, its open-with submenu included (goal: one frame, 16 ms), and the time until the submenu is
# filled with the applications found off the main thread.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_open_with_menu
json=$("$bin" --benchmark_format=json 2>/dev/null)
python3 -c '
import json, sys
d = json.loads(sys.stdin.read())
b = {x["name"].split("/")[0]: x for x in d["benchmarks"]}["BM_RightClickWithManySelected"]
print("right-click with 20,000 selected, main-thread stall: %.1f ms mean, %.1f ms longest (goal 16 ms)" % (b["real_time"], b["longest_ms"]))
print("  open-with submenu filled after %.1f ms (found off the main thread)" % b["filled_ms"])
' <<<"$json"

#!/usr/bin/env bash
# The item menu with 20,000 selected files, and with all but one of them (offscreen): the main thread's stall from the right-click to the
# shown menu, its open-with submenu included (goal: one frame, 16 ms), and the time until the submenu is
# filled with the applications found off the main thread.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_open_with_menu
json=$("$bin" --benchmark_format=json 2>/dev/null)
python3 -c '
import json, sys
d = json.loads(sys.stdin.read())
runs = {x["name"].split("/")[0]: x for x in d["benchmarks"]}
for name, what in (("BM_RightClickWithManySelected", "20,000 selected"),
                   ("BM_RightClickWithManySelectedInTwoPieces", "19,999 selected in two pieces")):
    b = runs[name]
    print("right-click with %s, main-thread stall: %.1f ms mean, %.1f ms longest (goal 16 ms)" % (what, b["real_time"], b["longest_ms"]))
    print("  open-with submenu filled after %.1f ms (found off the main thread)" % b["filled_ms"])
' <<<"$json"

#!/usr/bin/env bash
# The feature sheets on 10,000 selected files (offscreen): the batch-rename preview from one keystroke to
# the repainted table (until it is shown, and the main thread's share; goal: one frame, 16.7 ms, on the
# main thread) and opening the tag editor (the main thread's share, and until the tags read off the main
# thread are shown).
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_panels
json=$("$bin" --benchmark_format=json 2>/dev/null)
python3 -c '
import json, sys
d = json.loads(sys.stdin.read())
t = {b["name"].split("/")[0]: b for b in d["benchmarks"]}
k = t["BM_BatchRenamePreviewKeystroke"]
print("batch-rename preview, keystroke to repainted table, 10,000 items: %.1f ms mean, %.1f ms longest" % (k["real_time"], k["longest_ms"]))
print("  of which on the main thread: %.1f ms mean, %.1f ms longest" % (k["main_thread_ms"], k["main_thread_longest_ms"]))
print("    keystroke %.2f ms, showing the computed preview %.2f ms, repaint %.2f ms (means)" % (k["keystroke_ms"], k["shown_ms"], k["paint_ms"]))
o = t["BM_OpenTagEditor"]
if o.get("error_occurred"):
    print("tag editor on 10,000 items: skipped (%s)" % o.get("error_message"))
else:
    print("tag editor on 10,000 items: %.1f ms on the main thread, %.1f ms until the tags are shown" % (o["main_thread_ms"], o["real_time"]))
' <<<"$json"

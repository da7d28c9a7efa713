#!/usr/bin/env bash
# Moves 3,000 files of a 20,000-file folder to the trash from a helper thread while a browser model and a
# list view show the folder, and reports the main thread's stalls (longest, count, sum) and how often the
# listing changed. The trash is a private one (XDG_DATA_HOME in the work folder). No peer tool does this.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_monitor_patches
total=${MONITOR_PATCHES_TOTAL:-20000}
count=${MONITOR_PATCHES_COUNT:-3000}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-patches.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/shown" "$work/data"
python3 - "$work/shown" "$total" <<'PY'
import os, sys
folder, total = sys.argv[1], int(sys.argv[2])
for i in range(total):
    with open(os.path.join(folder, "file%06d.txt" % i), "w") as f:
        f.write("x" * (i % 512))
PY
echo "files: $total, trashed: $count"
XDG_DATA_HOME="$work/data" "$bin" "$work/shown" "$count"

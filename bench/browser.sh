#!/usr/bin/env bash
# Unpacks a ZIP archive of 10,000 files with unzip into a folder a browser shows and watches, and reports
# how many listings the burst of changes caused, how many were applied as change sets and the
# main-thread time spent; then times the tab's shown items on a folder of 100,000 items, read again
# with nothing changed and read after the search text changed. No peer tool does either.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_browser
count=${BROWSER_UNPACK_COUNT:-10000}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-browser.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/source" "$work/shown"
python3 - "$work/source" "$count" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    with open(os.path.join(folder, "file%05d.txt" % i), "w") as f:
        f.write("x" * (i % 512))
PY
(cd "$work/source" && zip -q -r "$work/archive.zip" .)
echo "files unpacked: $count"
"$bin" --unpack "$work/archive.zip" "$work/shown"
"$bin" --benchmark_filter=ItemsForSearch

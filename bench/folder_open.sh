#!/usr/bin/env bash
# Opens a folder of 100,000 empty files in the list view in-process (listing, sorting by name, the model
# and the table, offscreen) and reports the time until every row is shown, one file created in the open
# folder until its row is shown, the longest repaint while scrolling it from top to bottom, and the
# resident memory the shown folder adds. The whole program on the same folder is timed by startup.sh.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_folder_open
count=${FOLDER_OPEN_COUNT:-100000}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-folder-open.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/many"
(cd "$work/many" && seq -f 'file-%06g.txt' 1 "$count" | xargs touch)
"$bin" "$work/many"
"$bin" --memory "$work/many"

#!/usr/bin/env bash
# OneDrive folder-metadata refresh over a sync database of 100,000 folders: a full read and a refresh
# that finds nothing changed. There is no peer tool for this; both figures are printed.
set -euo pipefail
bin="${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_onedrive_refresh"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bin" --benchmark_format=console | tee "$out"
full=$(awk '/^BM_FullRefresh100kFolders/ {print $2, $3}' "$out")
unchanged=$(awk '/^BM_UnchangedRefresh100kFolders/ {print $2, $3}' "$out")
echo "full refresh, 100000 folders: $full"
echo "unchanged refresh, 100000 folders: $unchanged"

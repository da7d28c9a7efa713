#!/usr/bin/env bash
# Per-folder view settings with 10,000 remembered folders: the main-thread time of one change including
# its write to the defaults database. No command-line tool does this, so the figure is printed alone.
set -euo pipefail
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export HOME="$data" XDG_CONFIG_HOME="$data/.config"
"$SORVANDEL_BENCH_BIN/bench_folder_view_settings" --benchmark_format=console | tee "$data/out.txt"
ms=$(awk '/^BM_OneChangeWith10000Folders/ { print $2; exit }' "$data/out.txt")
echo "one change with 10000 folders, including its write: ${ms} ms (no peer tool)"

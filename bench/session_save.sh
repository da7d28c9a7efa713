#!/usr/bin/env bash
# One session save with 50 tabs and 50 saved workspaces of 20 tabs each: the main-thread time of
# encoding both records and writing them to the defaults database (goal: well under one 16 ms frame).
# No command-line tool does this, so the figure is printed alone.
set -euo pipefail
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export HOME="$data" XDG_CONFIG_HOME="$data/.config"
"${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_session_save" --benchmark_format=console | tee "$data/out.txt"
ms=$(awk '/^BM_SessionSave50Tabs50Workspaces/ { print $2; exit }' "$data/out.txt")
echo "one session save, 50 tabs and 50 saved workspaces of 20 tabs, including the writes: ${ms} ms (no peer tool)"

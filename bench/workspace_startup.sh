#!/usr/bin/env bash
# Start-up of the workspace model restoring a 30-tab session: the main-thread time until the model is
# ready (listings stay asynchronous). No command-line tool does this, so the figure is printed alone.
set -euo pipefail
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export HOME="$data" XDG_CONFIG_HOME="$data/.config"
"${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_workspace_startup" --benchmark_format=console | tee "$data/out.txt"
ms=$(awk '/^BM_StartupRestoring30Tabs/ { print $2; exit }' "$data/out.txt")
echo "workspace start-up restoring 30 tabs, main thread until ready: ${ms} ms (no peer tool)"

#!/usr/bin/env bash
# Moves 3,000 files of a 20,000-file folder to the trash while the folder is shown, and reports the main
# thread's stalls (longest, count, sum), its processor time and how often the listing changed: first with
# a browser model and a list view alone (a helper thread trashes the files), then in the whole browser
# window with the files selected and its trash command running through the queue. HOME and the XDG
# folders (the trash among them) lie in the work folder. No peer tool does this.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_monitor_patches
total=${MONITOR_PATCHES_TOTAL:-20000}
count=${MONITOR_PATCHES_COUNT:-3000}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-patches.XXXXXX")
trap 'rm -rf "$work"' EXIT
make_folder() {
  rm -rf "$work/shown" "$work/home"
  mkdir -p "$work/shown" "$work/home/.config" "$work/home/.local/share" "$work/home/.cache" "$work/home/.local/state"
  python3 - "$work/shown" "$total" <<'PY'
import os, sys
folder, total = sys.argv[1], int(sys.argv[2])
for i in range(total):
    with open(os.path.join(folder, "file%06d.txt" % i), "w") as f:
        f.write("x" * (i % 512))
PY
}
for setting in view window; do
  make_folder
  echo "-- $setting: files: $total, trashed: $count"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state" \
    "$bin" "$work/shown" "$count" "$setting"
done

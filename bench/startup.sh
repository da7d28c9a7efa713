#!/usr/bin/env bash
# Times the whole program from process start to its browser window being mapped and to settled (the
# process uses no more CPU for 100 ms), with its resident memory when settled, under a private X server,
# best of 5: at an empty folder, restoring a session of 30 tabs, and at a folder of 100,000 files in the
# list view. Goals: at the empty folder mapped within 0.3 s and settled within 0.35 s; the large folder
# settled within 0.5 s and 150 MiB. Where pcmanfm-qt is installed it is timed on the same large folder.
set -euo pipefail
# A desktop session always has a session bus; without one, the first start would wait for a bus daemon
# to be launched for it.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${SORVANDEL_BENCH_IN_BUS:-}" ]; then
  SORVANDEL_BENCH_IN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/timing.bash"
program=${SORVANDEL_PROGRAM:-$(dirname "${SORVANDEL_BENCH_BIN:?run through scripts/bench}")/src/sorvandel}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-startup.XXXXXX")
# -noreset: without it the server resets each time the last program leaves, and a start that comes
# during the reset cannot connect.
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp -noreset 2>/dev/null)
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT
read -r display <&3
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
mkdir -p "$work/empty" "$work/home"
for n in $(seq 1 30); do mkdir -p "$work/home/folder-$n" && touch "$work/home/folder-$n/file.txt"; done

mkdir -p "$work/many"
(cd "$work/many" && seq -f 'file-%06g.txt' 1 100000 | xargs touch)

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
resident_mib() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# Starts the program with the given variables and sets $pid once its window is mapped.
start_program() {
  env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" SORVANDEL_UI_TESTING=1 "$@" "${command[@]}" 2>"$work/stderr" &
  pid=$!
  until [ -n "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window appeared:" >&2; cat "$work/stderr" >&2; exit 1; }
    sleep 0.002
  done
}

# Prints the best mapped and settled times of five starts of "${command[@]}" with the given variables,
# and the largest resident memory when settled.
command=("$program")
measure() {
  local label=$1 mapped_all=() settled_all=() memory_all=()
  shift
  for round in 1 2 3 4 5; do
    local start mapped last last_change ticks
    start=$(now)
    start_program "$@"
    mapped=$(now)
    # Settled: the CPU time stops growing for 100 ms; the moment it last grew counts.
    last=$(cpu_ticks "$pid") last_change=$(now)
    while :; do
      sleep 0.01
      ticks=$(cpu_ticks "$pid")
      if [ "$ticks" != "$last" ]; then last=$ticks last_change=$(now); fi
      awk -v a="$(now)" -v b="$last_change" 'BEGIN { exit !(a - b >= 0.1) }' && break
    done
    memory_all+=("$(resident_mib "$pid")")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    mapped_all+=("$(awk -v a="$mapped" -v b="$start" 'BEGIN { printf "%.3f", a - b }')")
    settled_all+=("$(awk -v a="$last_change" -v b="$start" 'BEGIN { printf "%.3f", a - b }')")
  done
  printf '%s: window mapped: best %s s (runs: %s)\n' "$label" \
    "$(printf '%s\n' "${mapped_all[@]}" | best)" "${mapped_all[*]}"
  printf '%s: settled:       best %s s (runs: %s)\n' "$label" \
    "$(printf '%s\n' "${settled_all[@]}" | best)" "${settled_all[*]}"
  printf '%s: resident when settled: %s MiB (runs: %s)\n' "$label" \
    "$(printf '%s\n' "${memory_all[@]}" | sort -g | tail -1)" "${memory_all[*]}"
}

measure "empty folder" SORVANDEL_INITIAL_DIRECTORY="$work/empty"

# The session: the program itself opens 29 more tabs at the home folder (each change is saved at once),
# then ends. It is ended like the measured starts: after Ctrl+Q sent by xdotool (whose last key event
# finds the window gone), the next start on the same server quit by itself as well.
suite=SORVANDEL_AUTOMATION_SUITE=Sorvandel.Bench.Startup
start_program "$suite"
window=$(xdotool search --onlyvisible --pid "$pid" | head -1)
for n in $(seq 1 29); do xdotool key --window "$window" ctrl+t; sleep 0.05; done
sleep 1
kill "$pid"
wait "$pid" 2>/dev/null || true
measure "30-tab session" "$suite"

measure "100,000 files, list view" SORVANDEL_INITIAL_DIRECTORY="$work/many"
if command -v pcmanfm-qt >/dev/null; then
  command=(pcmanfm-qt "$work/many")
  measure "100,000 files, pcmanfm-qt" QT_QPA_PLATFORM=xcb
fi

#!/usr/bin/env bash
# A folder of 100,000 replacement journals that the program never recorded (as anyone who can write the
# folder can lay them) against a folder of 100,000 plain hidden files (".hidden000000.txt" and on: one
# common extension, as most files have): the whole program lists each (hidden items shown, best of 5,
# caches warm). Leaving the journals alone should cost about what the hidden files
# cost; the ratio is the journals' time over the hidden files'. Also prints each run's peak resident memory
# and how many lines one listing of the journals writes to the log.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_listing
count=${FORGED_JOURNAL_COUNT:-100000}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-journals.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/hidden" "$work/journals" "$work/home"
python3 - "$work" "$count" <<'PY'
import os, sys, uuid
work, count = sys.argv[1], int(sys.argv[2])
journal = b'{"backupName":"x","destinationName":"x","identifier":"x","phase":"transferred","version":1}'
for i in range(count):
    os.close(os.open(os.path.join(work, "hidden", ".hidden%06d.txt" % i), os.O_CREAT | os.O_WRONLY, 0o644))
    name = ".f%06d.sorvandel-replacement-transaction-%s.json" % (i, str(uuid.uuid4()).upper())
    with open(os.path.join(work, "journals", name), "wb") as f:
        f.write(journal)
PY
# The program's state folder (where its records would be) lies in a home of its own.
export HOME="$work/home" XDG_STATE_HOME="$work/home/.local/state"

source "$(dirname "$0")/timing.bash"
peak_kib() {
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
}
[ "$("$bin" --list "$work/hidden")" -eq "$count" ] || { echo "listing incomplete"; exit 1; }
[ "$("$bin" --list "$work/journals" 2>/dev/null)" -eq 0 ] || { echo "a forged journal was listed"; exit 1; }
journals=(); hidden=()
for _ in 1 2 3 4 5; do
  hidden+=("$(run sh -c "'$bin' --list '$work/hidden' > /dev/null 2>&1")")
  journals+=("$(run sh -c "'$bin' --list '$work/journals' > /dev/null 2>&1")")
done
j=$(printf '%s\n' "${journals[@]}" | best)
h=$(printf '%s\n' "${hidden[@]}" | best)
log_lines=$("$bin" --list "$work/journals" 2>&1 >/dev/null | grep -c journal || true)

echo "entries: $count"
echo "listing unrecorded journals: ${j}s  plain hidden files: ${h}s"
echo "peak memory: journals $(peak_kib "$bin" --list "$work/journals") KiB  hidden files $(peak_kib "$bin" --list "$work/hidden") KiB"
echo "log lines about journals per listing: $log_lines"
echo "ratio: $(quotient "$j" "$h")"

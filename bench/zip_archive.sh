#!/usr/bin/env bash
# Compressing and extracting a tree of 200,000 files through our archive path (libarchive in the process,
# progress, work folders, checks, moves into place) against running zip and unzip directly on the same
# data; then one archive of a single 2 GiB entry whose name is not UTF-8, extracted whole by both, and by
# ours once more with a cancel at a quarter of its bytes (how soon bytes move, how many reports, how long
# the cancel takes). Peer and ours alternate, each after a sync, and the best of two rounds counts.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?}/bench_zip_archive
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/timing.bash"
source "$(dirname "$0")/sample_tree.bash"
make_sample_tree "$work/tree"
mkdir "$work/out"
quiet() { "$@" >/dev/null; }
ours_json() {
  SORVANDEL_BENCH_TREE="$work/tree" SORVANDEL_BENCH_OUT="$work/out" SORVANDEL_BENCH_ARCHIVE="$work/peer.zip" \
    SORVANDEL_BENCH_LARGE_ARCHIVE="$work/large.zip" "$bin" --benchmark_filter="$1" --benchmark_format=json 2>/dev/null
}
ours() {
  ours_json "$1" | python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"] / 1000)'
}
(cd "$work" && quiet zip -r -y -nw "$work/peer.zip" ./tree)

zip_peer=(); zip_ours=(); unzip_peer=(); unzip_ours=()
for round in 1 2; do
  sync; zip_peer+=("$(cd "$work" && run quiet zip -r -y -nw "$work/out/peer.zip" ./tree)")
  rm -f "$work/out/peer.zip"
  sync; zip_ours+=("$(ours '^Compress/')")
  sync; unzip_peer+=("$(run quiet unzip -n "$work/peer.zip" -d "$work/out/peer-extracted")")
  rm -rf "$work/out/peer-extracted"
  sync; unzip_ours+=("$(ours '^Extract/')")
done
zp=$(printf '%s\n' "${zip_peer[@]}" | best); zo=$(printf '%s\n' "${zip_ours[@]}" | best)
up=$(printf '%s\n' "${unzip_peer[@]}" | best); uo=$(printf '%s\n' "${unzip_ours[@]}" | best)
echo "files: 200000"
echo "compress: ours ${zo}s, zip ${zp}s, ratio $(quotient "$zo" "$zp")"
echo "extract: ours ${uo}s, unzip ${up}s, ratio $(quotient "$uo" "$up")"
echo "ratio: $(quotient "$(awk -v a="$zo" -v b="$uo" 'BEGIN { print a + b }')" "$(awk -v a="$zp" -v b="$up" 'BEGIN { print a + b }')")"

# The large entry: 2 GiB of text (it inflates fast, so the archive's own path is what is timed).
large_name=$'big\xff.bin'
mkdir "$work/large"
# (yes ends on a broken pipe, which pipefail would count as the script's failure)
head -c 2147483648 <(yes 'a line of text that repeats, 0123456789') >"$work/large/$large_name"
(cd "$work/large" && quiet zip -q "$work/large.zip" "./$large_name")
rm -f "$work/large/$large_name"
large_peer=(); large_ours=()
for round in 1 2; do
  sync; large_peer+=("$(run quiet unzip -q -n "$work/large.zip" -d "$work/out/peer-large")")
  rm -rf "$work/out/peer-large"
  sync; large_ours+=("$(ours '^ExtractLargeEntry/')")
done
lp=$(printf '%s\n' "${large_peer[@]}" | best); lo=$(printf '%s\n' "${large_ours[@]}" | best)
echo "large entry (2 GiB, name not UTF-8): ours ${lo}s, unzip ${lp}s, ratio $(quotient "$lo" "$lp")"
ours_json '^ExtractLargeEntryThenCancel/' | python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
print("large entry cancel: first bytes after %.1f ms, %d reports before the cancel, cancel to end %.1f ms"
      % (b["first_bytes_ms"], b["reports_before_cancel"], b["cancel_to_end_ms"]))'

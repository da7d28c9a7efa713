#!/usr/bin/env bash
# Compressing and extracting a tree of 200,000 files through our archive path (child processes, progress
# lines, work folders, checks, moves into place) against running zip and unzip directly on the same data.
set -euo pipefail
bin=${SORVANDEL_BENCH_BIN:?}/bench_zip_archive
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvandel-bench-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/timing.bash"
source "$(dirname "$0")/sample_tree.bash"
make_sample_tree "$work/tree"
mkdir "$work/out"
quiet() { "$@" >/dev/null; }
sync

zip_peer=$(cd "$work" && run quiet zip -r -y -nw "$work/out/peer.zip" ./tree)
unzip_peer=$(run quiet unzip -n "$work/out/peer.zip" -d "$work/out/peer-extracted")
rm -rf "$work/out/peer-extracted"
json=$(SORVANDEL_BENCH_TREE="$work/tree" SORVANDEL_BENCH_OUT="$work/out" SORVANDEL_BENCH_ARCHIVE="$work/out/peer.zip" \
  "$bin" --benchmark_format=json 2>/dev/null)
seconds() { echo "$json" | python3 -c "import json,sys; print([b['real_time'] for b in json.load(sys.stdin)['benchmarks'] if b['name'].startswith('$1')][0] / 1000)"; }
zip_ours=$(seconds Compress)
unzip_ours=$(seconds Extract)
echo "files: 200000"
echo "compress: ours ${zip_ours}s, zip ${zip_peer}s, ratio $(quotient "$zip_ours" "$zip_peer")"
echo "extract: ours ${unzip_ours}s, unzip ${unzip_peer}s, ratio $(quotient "$unzip_ours" "$unzip_peer")"
echo "ratio: $(quotient "$(awk -v a="$zip_ours" -v b="$unzip_ours" 'BEGIN { print a + b }')" \
  "$(awk -v a="$zip_peer" -v b="$unzip_peer" 'BEGIN { print a + b }')")"

#!/usr/bin/env bash
# Icons for 10,000 listed items of 50 MIME types, and thumbnails of 12-megapixel JPEG photos at 64 points,
# through the icon cache; peers in the same run: `gio info -a standard::icon` for the icons and
# gdk-pixbuf-thumbnailer (six at a time, as our six loads) for the thumbnails.
# PHOTOS (default 1000) scales the photo count down on slow machines.
set -euo pipefail
bin="${SORVANDEL_BENCH_BIN:?run through scripts/bench}/bench_icons"
photos=${PHOTOS:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

extensions=(txt pdf png jpg gif svg html css js json xml csv md c cpp h py sh rb go rs java kt
  zip tar gz bz2 xz 7z iso deb rpm mp3 ogg flac wav mp4 mkv avi webm odt ods odp doc xls ppt docx xlsx
  pptx ttf otf ics vcf)
mkdir -p "$work/items"
for i in $(seq 0 9999); do
  : > "$work/items/item-$i.${extensions[$((i % 50))]}"
done

echo "-- icons: 10000 items, 50 types"
export SORVANDEL_BENCH_ICON_FILES="$work/items"
start=$(date +%s.%N)
"$bin" --benchmark_filter=BM_IconsForListedItems --benchmark_counters_tabular=true
ours=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.3f", a - b }')
start=$(date +%s.%N)
find "$work/items" -type f -print0 | xargs -0 -n 1000 gio info -a standard::icon > /dev/null
peer=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.3f", a - b }')
echo "icons: ours ${ours}s (process total), gio info ${peer}s"
echo "ratio: $(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.3f", a / b }')"

echo "-- thumbnails: $photos photos of 4000x3000 at 64 points"
"$bin" --generate-jpegs "$work/photos" "$photos"
du -sh "$work/photos" | cut -f1 | sed 's/^/photos on disk: /'
export SORVANDEL_BENCH_PHOTOS="$work/photos"
cat "$work"/photos/* > /dev/null # both runs read from the page cache
start=$(date +%s.%N)
"$bin" --benchmark_filter=BM_ThumbnailsForPhotos --benchmark_counters_tabular=true
ours=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.3f", a - b }')
mkdir -p "$work/thumbs"
start=$(date +%s.%N)
find "$work/photos" -type f -print0 |
  xargs -0 -P 6 -I{} sh -c 'gdk-pixbuf-thumbnailer -s 128 "$1" "$2/$(basename "$1").png"' _ {} "$work/thumbs"
peer=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.3f", a - b }')
echo "thumbnails: ours ${ours}s (process total), gdk-pixbuf-thumbnailer ${peer}s"
echo "ratio: $(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.3f", a / b }')"

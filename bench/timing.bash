# Shared by the benchmarks (sourced, not run): wall-clock timing, the best of several runs, and the tree
# of small files that the copy and move benchmarks transfer.
now() { date +%s.%N; }
best() { sort -g | head -1; }
# Prints the seconds the command took.
run() {
  local start end
  start=$(now); "$@"; end=$(now)
  awk -v a="$end" -v b="$start" 'BEGIN { printf "%.6f\n", a - b }'
}
quotient() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Writes the copy and move benchmarks' tree into the existing folder DIR: 2,000 folders of 100 files of
# 512 bytes each (200,000 files).
make_small_file_tree() {
  local payload d f
  payload=$(head -c 512 /dev/zero | tr '\0' x)
  for d in $(seq -w 0 1999); do
    mkdir "$1/folder-$d"
    for f in $(seq -w 0 99); do printf '%s' "$payload" > "$1/folder-$d/file-$f.txt"; done
  done
}

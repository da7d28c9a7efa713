# Shared by the copy benchmarks (sourced, not run): wall-clock timing and the best of several runs.
now() { date +%s.%N; }
best() { sort -g | head -1; }
# Prints the seconds the command took.
run() {
  local start end
  start=$(now); "$@"; end=$(now)
  awk -v a="$end" -v b="$start" 'BEGIN { printf "%.6f\n", a - b }'
}
quotient() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

#!/usr/bin/env bash
# Runs every benchmark of the build and prints its figures.
set -euo pipefail
build=${1:-build}
shopt -s nullglob
ran=0
failed=0
for b in "$build"/bench/bench_*; do
  [[ -x "$b" && -f "$b" ]] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || { echo "== $(basename "$b") FAILED"; failed=1; }
  ran=1
done
[[ $ran -eq 1 ]] || echo "no benchmarks built"
exit $failed

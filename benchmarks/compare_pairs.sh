#!/usr/bin/env bash
# Compares two builds of a Google Benchmark program in alternating pairs:
#   benchmarks/compare_pairs.sh REFERENCE_BINARY NEW_BINARY [PAIRS] [benchmark flags…]
# Each run reports CPU time per iteration; the table gives, per benchmark,
# both medians and the median of the per-pair ratios new / reference.
set -euo pipefail
reference=$1
new=$2
pairs=${3:-5}
shift $(($# < 3 ? $# : 3))
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run() { local bin=$1; shift; "$bin" --benchmark_format=csv "$@" 2>/dev/null | awk -F, 'NR > 1 && $1 !~ /^name/ { gsub(/"/, "", $1); print $1, $4 }'; }
for ((i = 0; i < pairs; i++)); do
  # Alternate which side goes first, so drift in the machine's load hits both.
  if ((i % 2 == 0)); then
    run "$reference" "$@" >"$out/ref.$i"; run "$new" "$@" >"$out/new.$i"
  else
    run "$new" "$@" >"$out/new.$i"; run "$reference" "$@" >"$out/ref.$i"
  fi
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-40s %14s %14s %10s\n' benchmark "reference cpu" "new cpu" "ratio"
for name in $(awk '{ print $1 }' "$out/ref.0"); do
  r=$(for ((i = 0; i < pairs; i++)); do awk -v n="$name" '$1 == n { print $2 }' "$out/ref.$i"; done | median)
  n=$(for ((i = 0; i < pairs; i++)); do awk -v n="$name" '$1 == n { print $2 }' "$out/new.$i"; done | median)
  ratio=$(for ((i = 0; i < pairs; i++)); do
    paste <(awk -v n="$name" '$1 == n { print $2 }' "$out/ref.$i") <(awk -v n="$name" '$1 == n { print $2 }' "$out/new.$i") | awk '{ print $2 / $1 }'
  done | median)
  printf '%-40s %14.1f %14.1f %10.3f\n' "$name" "$r" "$n" "$ratio"
done

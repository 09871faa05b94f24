#!/usr/bin/env bash
# sidereon-cli beside solve-field alone on the same rendered 2° field, in
# alternating pairs: a blind solve and a hinted one (wall and CPU seconds,
# the children's included), then a series of frames each hinted by the one
# before (--jobs 1), the seconds of the first and the median of the rest.
#   benchmarks/bench_cli.sh BUILD_DIR [PAIRS] [FRAMES]
set -euo pipefail
build=$(cd "${1:-build}" && pwd) pairs=${2:-5} frames=${3:-10}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cli=$build/cli/sidereon-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/e2e/e2e_helper" solvefield "$work/field.fits" "$work/truth.txt" \
  "$source_dir/tests/solving/data/tycho2-orion.txt" >/dev/null
cd "$work"
hint_cli=(--ra 83.8 --dec -5.4 --radius 2.6 --scale-low 6.5 --scale-high 7.9)
hint_sf=(--ra 83.8 --dec -5.4 --radius 2.6 --scale-units arcsecperpix --scale-low 6.5 --scale-high 7.9)
timed() { # LABEL COMMAND... -> "LABEL wall cpu" on times
  /usr/bin/time -o t -f "%e %U %S" "${@:2}" >/dev/null 2>&1 || true
  awk -v l="$1" '{ print l, $1, $2 + $3 }' t >>times
}
for ((i = 0; i < pairs; i++)); do
  for mode in blind hinted; do
    extra_cli=() extra_sf=()
    [[ $mode == hinted ]] && extra_cli=("${hint_cli[@]}") extra_sf=("${hint_sf[@]}")
    rm -rf cfg out field.wcs; mkdir -p cfg out
    # A fresh settings folder: no remembered scale, a blind solve is blind.
    timed "sidereon-cli_$mode" env -u DISPLAY XDG_CONFIG_HOME="$work/cfg" "$cli" solve "${extra_cli[@]}" field.fits
    timed "solve-field_$mode" solve-field --overwrite --no-plots --no-verify --new-fits none --dir out \
      "${extra_sf[@]}" field.fits
  done
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-22s %10s %10s\n' run "wall s" "cpu s"
for label in sidereon-cli_blind solve-field_blind sidereon-cli_hinted solve-field_hinted; do
  printf '%-22s %10s %10s\n' "$label" "$(awk -v l="$label" '$1 == l { print $2 }' times | median)" \
    "$(awk -v l="$label" '$1 == l { print $3 }' times | median)"
done
rm -rf cfg series; mkdir -p cfg series
for ((i = 0; i < frames; i++)); do cp field.fits "series/frame$(printf %03d "$i").fits"; done
env -u DISPLAY XDG_CONFIG_HOME="$work/cfg" "$cli" solve --json series/*.fits >series.jsonl
first=$(head -1 series.jsonl | sed 's/.*"seconds":\([0-9.]*\).*/\1/')
rest=$(tail -n +2 series.jsonl | sed 's/.*"seconds":\([0-9.]*\).*/\1/' | median)
echo "series of $frames: first frame $first s, median further frame $rest s (solve seconds)"

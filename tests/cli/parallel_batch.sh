#!/bin/sh
# GNU parallel runs sidereon-cli over three copies of a rendered field: one
# JSON line per picture, each solved; run again, each says its .wcs exists
# and nothing is written over.
# Usage: parallel_batch.sh SIDEREON_CLI E2E_HELPER CATALOGUE
set -eu
cli=$1 helper=$2 catalogue=$3
command -v parallel >/dev/null 2>&1 || { echo "GNU parallel is not installed"; exit 77; }
command -v solve-field >/dev/null 2>&1 || { echo "solve-field is not installed"; exit 77; }
[ -f /usr/share/astrometry/index-tycho2-10.littleendian.fits ] || { echo "no Tycho-2 index files"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
mkdir -p "$XDG_CONFIG_HOME" "$TMPDIR" "$work/frames"
"$helper" solvefield "$work/frames/frame1.fits" "$work/truth.txt" "$catalogue" >/dev/null
cp "$work/frames/frame1.fits" "$work/frames/frame2.fits"
cp "$work/frames/frame1.fits" "$work/frames/frame3.fits"

count_status() { # FILE STATUS -> the number of lines with that status
  grep -c "\"status\":\"$2\"" "$1" || true
}

# --will-cite: parallel's one-time notice would otherwise ask on a terminal.
status=0
parallel --will-cite -j 3 "$cli" solve --json ::: "$work"/frames/*.fits >"$work/first.jsonl" || status=$?
[ "$status" -eq 0 ] || { echo "first batch ended with status $status"; cat "$work/first.jsonl"; exit 1; }
[ "$(wc -l <"$work/first.jsonl")" -eq 3 ] || { echo "not one line per picture:"; cat "$work/first.jsonl"; exit 1; }
[ "$(count_status "$work/first.jsonl" solved)" -eq 3 ] || { echo "not all solved:"; cat "$work/first.jsonl"; exit 1; }
for n in 1 2 3; do
  [ -s "$work/frames/frame$n.wcs" ] || { echo "frame$n.wcs missing"; exit 1; }
  grep -q "frame$n.fits" "$work/first.jsonl" || { echo "no line for frame$n"; exit 1; }
done
before=$(cat "$work"/frames/*.wcs | cksum)

# Safe to rerun: the sidecars stay as they are, each picture says so.
status=0
parallel --will-cite -j 3 "$cli" solve --json ::: "$work"/frames/*.fits >"$work/second.jsonl" || status=$?
[ "$status" -eq 0 ] || { echo "rerun ended with status $status"; exit 1; }
[ "$(count_status "$work/second.jsonl" exists)" -eq 3 ] || { echo "rerun solved again:"; cat "$work/second.jsonl"; exit 1; }
[ "$(cat "$work"/frames/*.wcs | cksum)" = "$before" ] || { echo "a sidecar was written over"; exit 1; }
[ -z "$(ls -A "$TMPDIR")" ] || { echo "temporary files left:"; ls -A "$TMPDIR"; exit 1; }
echo "parallel batch: 3 solved, rerun 3 exists"

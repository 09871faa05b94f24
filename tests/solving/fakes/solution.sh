#!/bin/sh
# A solver that solves: copies field.wcs, .corr, .rdls and .solved from
# $FAKE_SOLUTION_FILES into its --dir under its --out name, as solve-field writes them.
. "$(dirname "$0")/record.sh"
dir=. out=field
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift ;;
    --out) out=$2; shift ;;
  esac
  shift
done
echo "Reading input file 1 of 1: \"stars.xyls\"..."
for ext in wcs corr rdls solved; do
  if [ -f "$FAKE_SOLUTION_FILES/field.$ext" ]; then
    cp "$FAKE_SOLUTION_FILES/field.$ext" "$dir/$out.$ext"
  fi
done
echo "Field 1: solved with index index-fake-4107.fits."
exit 0

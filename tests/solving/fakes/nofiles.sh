#!/bin/sh
# A solver that tries an index, finds nothing and exits 0 without files, as solve-field does.
. "$(dirname "$0")/record.sh"
echo "Reading input file 1 of 1: \"stars.xyls\"..."
echo "Trying index /usr/share/astrometry/index-fake-07.fits..."
exit 0

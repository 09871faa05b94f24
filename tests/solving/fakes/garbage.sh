#!/bin/sh
# A solver that says it solved but writes garbage for the solution.
. "$(dirname "$0")/record.sh"
dir=. out=field
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift ;;
    --out) out=$2; shift ;;
  esac
  shift
done
echo "not a FITS file" > "$dir/$out.wcs"
head -c 5760 /dev/zero > "$dir/$out.corr"
touch "$dir/$out.solved"
exit 0

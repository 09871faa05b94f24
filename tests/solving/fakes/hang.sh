#!/bin/sh
# A solver that never ends and ignores SIGTERM.
. "$(dirname "$0")/record.sh"
trap '' TERM
while true; do sleep 1; done

#!/bin/sh
# A solver that leaves a process behind that ignores SIGTERM and would outlive it.
. "$(dirname "$0")/record.sh"
sh -c 'trap "" TERM; while true; do sleep 1; done' &
exit 0

#!/bin/sh
# A solver that crashes.
. "$(dirname "$0")/record.sh"
kill -SEGV $$

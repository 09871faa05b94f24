#!/usr/bin/env bash
# SIGTERM while the start-up question about a report left unsaved is open:
# the program ends with status 0 at once, and the copy it was asked about
# is kept for the next start.
#
#   run_e2e_termination.sh SIDEREON E2E_HELPER
#
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

app=${1:?usage: run_e2e_termination.sh SIDEREON E2E_HELPER}
helper=${2:?usage: run_e2e_termination.sh SIDEREON E2E_HELPER}
e2e_name=e2e-termination
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool

start_xvfb

picture=$work/sky.bmp
"$helper" picture "$picture" 400 300 || fail "cannot make the test picture"

# Waits until the program has ended, within 15 s; its status in $status.
wait_end() {
  for _ in $(seq 150); do
    if ! app_running; then
      wait "$app_pid"
      status=$?
      app_pid=
      return 0
    fi
    sleep 0.1
  done
  return 1
}

step "a report with a change, then kill -9"
start_app "$picture"
main=$(wait_window 'sky.bmp — 天体坐标测量$') || fail "the picture did not open"
xdotool windowfocus --sync "$main"
xdotool type --delay 20 "note"
wait_for 150 recovery_has 'note' || fail "no recovery copy was written"
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=

step "starting again: SIGTERM while the question is open"
start_app
wait_window '^恢复报告$' >/dev/null || fail "the recovered report was not offered"
kill -TERM "$app_pid"
wait_end || fail "the program did not end after SIGTERM"
[ "$status" -eq 0 ] || fail "the program ended with status $status"
recovery_has 'note' || fail "the copy asked about was not kept"
echo "ended with status 0 on SIGTERM during the question, the copy kept"
echo "1 passed, 0 failed"
exit 0

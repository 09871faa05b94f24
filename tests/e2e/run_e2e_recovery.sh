#!/usr/bin/env bash
# The recovery copy end to end in a real X server: calibrate with three stars
# through the entry dialog, measure once, kill the program with SIGKILL,
# start it again with the same home, restore the report it offers, measure
# once more, save, and compare the saved bytes with the report the core
# computes for the same clicks made without a crash.
#
#   run_e2e_recovery.sh SIDEREON E2E_HELPER
#
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

app=${1:?usage: run_e2e_recovery.sh SIDEREON E2E_HELPER}
helper=${2:?usage: run_e2e_recovery.sh SIDEREON E2E_HELPER}
e2e_name=e2e-recovery
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool cmp iconv

start_xvfb

picture=$work/sky.bmp
"$helper" picture "$picture" 1000 800 || fail "cannot make the test picture"
"$helper" expected "$picture" "$work/expected.txt" || fail "cannot compute the expected report"
mkdir -p "$work/out"
recovery=$recovery_folder

step "starting the program"
start_app
main=$(wait_window '天体坐标测量$') || fail "the main window did not show"
read -r mx my <<<"$(window_origin "$main")"
xdotool mousemove $((mx + 300)) $((my + 12))
xdotool windowfocus "$main"

step "opening $picture"
xdotool key ctrl+o
dialog=$(wait_window "$open_dialog") || fail "no open dialog after Ctrl+O"
file_dialog "$dialog" "$picture"
no_error_box

reference_star 100 120 060057 +200919
reference_star 880 200 055906 +200639
reference_star 450 720 060007 +194920

step "measuring (500, 400)"
click_pixel 500 400
wait_measurements 1 || fail "no recovery copy with the measurement in $recovery"
no_error_box

step "kill -9"
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=
ls "$recovery"/*.recovery.lock >/dev/null 2>&1 || fail "the killed program left no lock"

step "starting again: the report is offered"
start_app
box=$(wait_window '^恢复报告$') || fail "the recovered report was not offered"
xdotool windowfocus "$box"
# Restore is the default button.
xdotool key Return
wait_gone "$box" || fail "the question did not close"
main=$(wait_window '天体坐标测量$') || fail "the main window did not show"
no_error_box

step "measuring (880, 200) after the restore"
click_pixel 880 200
wait_measurements 2 || fail "the measurement after the restore did not reach the report"
no_error_box

step "saving"
report=$work/out/report
save_report "$main" "$report"
expect_report "$report" "$work/expected.txt"
no_recovery_copy() { [ -z "$(ls "$recovery"/*.recovery 2>/dev/null)" ]; }
wait_for 100 no_recovery_copy || fail "the recovery copy is still there after saving"
echo "saved report after kill -9 and restore ($(wc -c <"$report") bytes) matches"
echo "1 passed, 0 failed"
exit 0

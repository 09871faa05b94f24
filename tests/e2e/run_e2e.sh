#!/usr/bin/env bash
# End-to-end run of the program in a real X server: open a picture through
# the file dialog, click three reference stars and type their coordinates,
# measure two positions, save the report through the save dialog and compare
# the saved bytes with the report the core computes for the same clicks.
#
#   run_e2e.sh SIDEREON E2E_HELPER
#
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing). A failure leaves a
# screenshot e2e-failure.png in the current folder. KEEP_E2E=1 keeps the
# temporary folder.
set -uo pipefail

app=${1:?usage: run_e2e.sh SIDEREON E2E_HELPER}
helper=${2:?usage: run_e2e.sh SIDEREON E2E_HELPER}
e2e_name=e2e
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool cmp iconv od awk


start_xvfb

picture=$work/sky.bmp
"$helper" picture "$picture" 1000 800 || fail "cannot make the test picture"
"$helper" expected "$picture" "$work/expected.txt" || fail "cannot compute the expected report"
mkdir -p "$work/out"

step "starting the program"
start_app
main=$(wait_window '^天体坐标测量$') || fail "the main window did not show"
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

step "measuring (500, 400) and (880, 200)"
click_pixel 500 400
click_pixel 880 200
wait_measurements 2 || fail "the measurements did not reach the report"
no_error_box

step "saving"
report=$work/out/report
save_report "$main" "$report"

expect_report "$report" "$work/expected.txt"
grep -aq "det: 0.000041 dis2tan: 0.000556" "$report" || fail "the calibration line is not the worked example's"
[ "$(head -c 10 "$report" | od -An -tx1 | tr -d ' \n')" = d4b4cdbccec4bcfea3ba ] || fail "the first label is not GBK"
echo "saved report ($(wc -c <"$report") bytes, $(grep -c $'\r$' "$report") CR LF lines) matches"
echo "1 passed, 0 failed"
exit 0

#!/usr/bin/env bash
# The built program as a desktop user starts it: --help and --version in a
# terminal without a display; in a real X server (Xvfb) started with a
# picture on its command line, which shows; Ctrl+Q over a changed report
# asks, and Cancel keeps the program running with the report.
#
#   run_e2e_session.sh SIDEREON E2E_HELPER
#
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

app=${1:?usage: run_e2e_session.sh SIDEREON E2E_HELPER}
helper=${2:?usage: run_e2e_session.sh SIDEREON E2E_HELPER}
e2e_name=e2e-session
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool


step "--version and --help without a display"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$app" --version 2>&1) || fail "--version failed: $version"
[[ $version =~ ^sidereon\ [0-9]+\.[0-9]+ ]] || fail "--version printed: $version"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$app" --help 2>&1) || fail "--help failed: $help"
grep -q -- '--version' <<<"$help" && grep -q 'FILE' <<<"$help" || fail "--help printed: $help"
[[ $help == "Usage: sidereon "* ]] || fail "--help does not name sidereon: $help"

step "an unknown option without a display: a message and status 2"
unknown=$(env -u DISPLAY -u WAYLAND_DISPLAY "$app" --frobnicate 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "an unknown option ended with status $status: $unknown"
grep -q "Unknown option 'frobnicate'" <<<"$unknown" || fail "an unknown option printed: $unknown"

start_xvfb

picture=$work/start.bmp
"$helper" picture "$picture" 400 300 || fail "cannot make the test picture"

step "starting the program with $picture"
start_app "$picture"
main=$(wait_window '天体坐标测量$') || fail "the main window did not show"
picture_shown() {
  "$helper" shot "$work/shot.png" || fail "no screenshot"
  answer=$("$helper" locate "$work/shot.png" 200 150) || fail "locate failed"
  [[ $answer == visible* ]]
}
wait_for 300 picture_shown || fail "the picture named on the command line is not shown ($answer)"
no_error_box

step "typing into the report, then Ctrl+Q"
read -r mx my <<<"$(xdotool getwindowgeometry "$main" | sed -nE 's/.*Position: ([0-9-]+),([0-9-]+).*/\1 \2/p')"
xdotool windowfocus "$main"
# The report sits at (8, 48) in the client area, 401 x 97.
xdotool mousemove $((mx + 200)) $((my + 120)) click 1
xdotool key ctrl+End
xdotool type --delay 20 "note"
xdotool key ctrl+q
box=$(wait_window '^保存报告$') || fail "Ctrl+Q over a changed report did not ask"
xdotool windowfocus "$box"
xdotool key Escape
wait_gone "$box" || fail "the question did not close on Escape"
# Still there, with the changed report: Ctrl+Q asks again.
xdotool windowfocus "$main"
xdotool key ctrl+q
box=$(wait_window '^保存报告$') || fail "Ctrl+Q after Cancel did not ask again"
xdotool windowfocus "$box"
xdotool key Escape
wait_gone "$box" || fail "the question did not close on Escape"
app_running || fail "Cancel ended the program"
xdotool search --onlyvisible --name '天体坐标测量$' | grep -qx "$main" || fail "the main window is gone after Cancel"

echo "1 passed, 0 failed"
exit 0

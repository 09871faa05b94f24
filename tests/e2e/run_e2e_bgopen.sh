#!/usr/bin/env bash
# Opening a large picture in the background, in a real X server (Xvfb): while
# a 100-megapixel JPEG is read the window keeps showing the old picture and
# takes typing into its report (the unsaved-report question follows once the
# file was read, and Cancel keeps the old picture); Esc cancels an open, and
# long after the read would have ended the old picture is still shown and
# nothing was asked.
#
#   run_e2e_bgopen.sh SIDEREON E2E_HELPER
#
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

app=${1:?usage: run_e2e_bgopen.sh SIDEREON E2E_HELPER}
helper=${2:?usage: run_e2e_bgopen.sh SIDEREON E2E_HELPER}
e2e_name=e2e-bgopen
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool

start_xvfb

start=$work/start.bmp
big=$work/big.jpg
"$helper" picture "$start" 400 300 || fail "cannot make the test picture"
step "writing a 100-megapixel JPEG"
"$helper" bigjpeg "$big" 11548 8660 || fail "cannot make the large JPEG"

# Whether the start picture is shown (its pixel (200, 150) visible).
start_shown() {
  "$helper" shot "$work/shot.png" || fail "no screenshot"
  [[ $("$helper" locate "$work/shot.png" 200 150) == visible* ]]
}

# Chooses $1 in the open dialog (Ctrl+O); returns once the dialog closed.
choose_picture() {
  local dialog
  xdotool windowfocus "$main"
  xdotool key ctrl+o
  dialog=$(wait_window '^Open$') || fail "no open dialog after Ctrl+O"
  file_dialog "$dialog" "$1"
}

step "starting the program with $start"
start_app "$start"
main=$(wait_window '天体坐标测量$') || fail "the main window did not show"
wait_for 300 start_shown || fail "the start picture is not shown"
no_error_box
read -r mx my <<<"$(window_origin "$main")"

step "typing into the report while the large JPEG is read"
began=$SECONDS
choose_picture "$big"
# The report sits at (8, 48) in the client area, 401 x 97.
xdotool mousemove $((mx + 200)) $((my + 120)) click 1
xdotool key ctrl+End
xdotool type --delay 20 "busy"
start_shown || fail "the old picture is not shown while the new one is read"
no_error_box
# The typing changed the report: once the picture was read, it is asked about.
box=$(wait_window '^保存报告$') || fail "no unsaved-report question: the typing did not reach the report during the read"
read_seconds=$((SECONDS - began))
step "read in about ${read_seconds}s; Cancel keeps the old picture"
xdotool windowfocus "$box"
xdotool key Escape
wait_gone "$box" || fail "the question did not close on Escape"
# Nothing to wait for here, only a time in which a wrong switch would show.
sleep 0.5
start_shown || fail "Cancel did not keep the old picture"

step "Esc cancels an open"
choose_picture "$big"
xdotool windowfocus "$main"
xdotool key Escape
# Twice as long as the whole read took, and more: a read that went on would
# have ended and asked about the changed report by then.
sleep $((2 * read_seconds + 3))
app_alive
no_error_box
[ -z "$(xdotool search --onlyvisible --name '^保存报告$' 2>/dev/null)" ] || fail "the cancelled open asked about the report"
start_shown || fail "the old picture is not shown after Esc"

echo "1 passed, 0 failed"
exit 0

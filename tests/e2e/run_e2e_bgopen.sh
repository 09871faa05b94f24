#!/usr/bin/env bash
# Opening a large picture in the background, in a real X server (Xvfb): while
# a 100-megapixel JPEG is read the window keeps showing the old picture and
# takes typing into its report (the unsaved-report question follows once the
# file was read, and Cancel keeps the old picture); Esc cancels an open, and
# after the read has ended the old picture is still shown and nothing was
# asked.
#
# The program reads the JPEG from a named pipe that the test fills: half of
# the file, then the rest only once the window has shown what it must while
# reading, so the read lasts as long as the test needs on any machine.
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
require_tools Xvfb xdotool mkfifo head tail stat

start_xvfb

start=$work/start.bmp
jpeg=$work/big-file.jpg
big=$work/big.jpg
"$helper" picture "$start" 400 300 || fail "cannot make the test picture"
step "writing a 100-megapixel JPEG"
"$helper" bigjpeg "$jpeg" 11548 8660 || fail "cannot make the large JPEG"
half=$(($(stat -c %s "$jpeg") / 2))
mkfifo "$big" || fail "cannot make the named pipe"

# Fills the pipe in the background: once the program opens it, the first
# half of the JPEG ($work/half-N once written), then the rest once
# $work/go-N exists; the read ends with it. Sets feeder to its id.
feeder=
feed() {
  local n=$1
  (
    exec >"$big"
    head -c "$half" "$jpeg"
    touch "$work/half-$n"
    until [ -e "$work/go-$n" ]; do sleep 0.1; done
    tail -c +$((half + 1)) "$jpeg"
  ) 2>/dev/null &
  feeder=$!
}

# A feeder still waiting ends first, so that the program's read sees the end
# of the file and can stop.
trap 'end_child feeder; cleanup' EXIT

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
  dialog=$(wait_window "$open_dialog") || fail "no open dialog after Ctrl+O"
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
feed 1
choose_picture "$big"
wait_for 300 test -e "$work/half-1" || fail "the program did not read the first half of the JPEG"
# The report sits at (8, 48) in the client area, 401 x 97.
xdotool mousemove $((mx + 200)) $((my + 120)) click 1
xdotool key ctrl+End
xdotool type --delay 20 "busy"
# The typing reached the report (its recovery copy) while the rest of the
# file is still to come.
wait_for 300 recovery_has 'busy$' || fail "the typing did not reach the report during the read"
start_shown || fail "the old picture is not shown while the new one is read"
no_error_box
touch "$work/go-1"
# The typing changed the report: once the picture was read, it is asked about.
box=$(wait_window '^保存报告$') || fail "no unsaved-report question after the read"
wait "$feeder"
feeder=
read_seconds=$((SECONDS - began))
step "read in about ${read_seconds}s; Cancel keeps the old picture"
xdotool windowfocus "$box"
xdotool key Escape
wait_gone "$box" || fail "the question did not close on Escape"
# Nothing to wait for here, only a time in which a wrong switch would show.
sleep 0.5
start_shown || fail "Cancel did not keep the old picture"

step "Esc cancels an open"
feed 2
choose_picture "$big"
wait_for 300 test -e "$work/half-2" || fail "the program did not read the first half of the JPEG"
xdotool windowfocus "$main"
xdotool key Escape
# Esc is taken before the rest of the file comes: a key pressed after it
# (the report's changed text, typed into) reaches the report first.
xdotool key ctrl+End
xdotool type --delay 20 "!"
wait_for 300 recovery_has 'busy!$' || fail "the typing after Esc did not reach the report"
touch "$work/go-2"
# The read ends: the cancelled read stops or reads to the end.
wait_for 300 eval '! kill -0 "$feeder" 2>/dev/null' || fail "the cancelled read did not end"
wait "$feeder" 2>/dev/null
feeder=
# Nothing to wait for after the read's end, only a time in which a wrong
# question or picture would show.
sleep 1
app_alive
no_error_box
[ -z "$(xdotool search --onlyvisible --name '^保存报告$' 2>/dev/null)" ] || fail "the cancelled open asked about the report"
start_shown || fail "the old picture is not shown after Esc"

echo "1 passed, 0 failed"
exit 0

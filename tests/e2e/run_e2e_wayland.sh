#!/usr/bin/env bash
# The built program on Wayland, driven like a user: weston composes, the
# program is its Wayland client; the picture opened through the file dialog,
# three reference stars clicked and typed into the entry dialog, two
# positions measured, the report saved through the save dialog and its bytes
# compared with the report the core computes for the same clicks (as
# run_e2e.sh does on X11). Weston's screenshots show the picture and the
# marks; the program ends cleanly (status 0) when the session asks it to
# quit (SIGTERM).
#
# Weston's headless backend takes no input from outside, so weston runs on
# its X11 backend inside Xvfb: xdotool's input reaches weston's window and
# weston hands it to the program as Wayland pointer and keyboard events.
# The program itself has no X display.
#
#   run_e2e_wayland.sh SIDEREON E2E_HELPER
#
# Exit 0 pass, 1 fail, 77 skipped (weston, its X11 backend, Xvfb or xdotool
# is missing). KEEP_E2E=1 keeps the temporary folder.
set -uo pipefail

app=${1:?usage: run_e2e_wayland.sh SIDEREON E2E_HELPER}
helper=${2:?usage: run_e2e_wayland.sh SIDEREON E2E_HELPER}
e2e_name=e2e-wayland
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
require_tools weston weston-screenshooter Xvfb xdotool cmp iconv awk

weston_pid=
stop_weston() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
    weston_pid=
  fi
}
trap 'stop_app; stop_weston; cleanup' EXIT

# The program's Wayland windows, read from its protocol log (WAYLAND_DEBUG):
# a window is a toplevel that took a title, gone once the toplevel is
# destroyed. Lines of the log seen so far, so that a title counts only once.
log_lines() { wc -l <"$work/app.log"; }

# "LINE TOPLEVEL" of the first toplevel titled $1 after log line $2, within
# 30 s (a sanitizer build starts its dialogs slowly).
wait_toplevel() {
  local title=$1 after=$2 found
  for _ in $(seq 300); do
    app_alive
    found=$(awk -v after="$after" -v call="set_title(\"$title\")" \
      'NR > after && index($0, call) { match($0, /xdg_toplevel@[0-9]+/); print NR, substr($0, RSTART, RLENGTH); exit }' \
      "$work/app.log")
    if [ -n "$found" ]; then
      # Mapped and given the keyboard a moment after it took its title.
      sleep 0.5
      echo "$found"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits until toplevel $2, titled at log line $1, is destroyed; false after 20 s.
wait_toplevel_gone() {
  local line=$1 toplevel=$2
  for _ in $(seq 200); do
    app_alive
    awk -v after="$line" -v call="$toplevel.destroy()" 'NR > after && index($0, call) { found = 1; exit } END { exit !found }' \
      "$work/app.log" && return 0
    sleep 0.1
  done
  return 1
}

# Types path $3 into the file dialog (toplevel $2 titled at line $1), accepts it.
wl_file_dialog() {
  local line=$1 toplevel=$2 path=$3
  xdotool key ctrl+a
  xdotool type --delay 15 "$path"
  sleep 0.3
  xdotool key Return
  # A completion list may take the first Enter.
  if ! wait_toplevel_gone "$line" "$toplevel"; then
    xdotool key Return
    wait_toplevel_gone "$line" "$toplevel" || fail "the file dialog did not close"
  fi
}

# Whether weston's screenshot shows mark $3 (reference|measurement) at
# picture pixel ($1, $2): found through a pixel beside it, which the mark
# does not cover.
expect_mark() {
  local x=$1 y=$2 kind=$3 answer
  answer=$("$helper" locate "$shot" $((x + 20)) $((y + 20))) || fail "locate failed"
  set -- $answer
  [ "$1" = visible ] || fail "picture pixel ($x, $y) is not on the Wayland screen ($answer)"
  answer=$("$helper" mark "$shot" $(($2 - 20)) $(($3 - 20)) "$kind") || fail "mark check failed"
  [ "$answer" = yes ] || fail "no $kind mark at picture pixel ($x, $y) on the Wayland screen"
}

# Clicks reference star ($1, $2) and types RA digits $3 and declination $4
# into the entry dialog: it opens in the right ascension, all selected.
reference_star() {
  local x=$1 y=$2 ra=$3 dec=$4 before dialog
  step "reference star at ($x, $y): $ra $dec"
  before=$(log_lines)
  click_pixel "$x" "$y"
  dialog=$(wait_toplevel '输入标定星体坐标' "$before") || fail "no entry dialog after clicking ($x, $y)"
  xdotool key Home
  xdotool type --delay 30 -- "$ra"
  xdotool key Tab Home
  xdotool type --delay 30 -- "$dec"
  xdotool key Return
  wait_toplevel_gone $dialog || fail "the entry dialog did not close"
}

# Takes weston's own screenshot into $shot.
weston_shot() {
  rm -f "$work"/wayland-screenshot-*.png
  (cd "$work" && timeout 20 weston-screenshooter >"$work/shooter.log" 2>&1) || {
    cat "$work/shooter.log"
    fail "weston-screenshooter failed"
  }
  shot=$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -n1)
  [ -n "$shot" ] || fail "no screenshot was written"
}

start_xvfb

step "starting weston (X11 backend in Xvfb)"
# A private runtime folder: the socket, and nothing of the desktop's.
export XDG_RUNTIME_DIR=$work/runtime
socket=sidereon-e2e-$$
# Pixman renders without a GPU; --debug lets weston-screenshooter take the
# screen. The output fills Xvfb's screen, so screen points are the same in
# both.
weston --backend=x11-backend.so --use-pixman --socket="$socket" --width=1280 --height=1024 --idle-time=0 \
  --debug --log="$work/weston.log" >"$work/weston.out" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$XDG_RUNTIME_DIR/$socket" ]; then
  if grep -qi 'failed to load module' "$work/weston.log" "$work/weston.out" 2>/dev/null; then
    echo "SKIPPED: weston has no X11 backend"
    exit 77
  fi
  tail -n 20 "$work/weston.log" "$work/weston.out" 2>/dev/null
  fail "weston did not start"
fi
export WAYLAND_DISPLAY=$socket
# Keys go to weston's window.
compositor=
for _ in $(seq 100); do
  compositor=$(xdotool search --class '^Weston Compositor$' 2>/dev/null | head -n1)
  [ -n "$compositor" ] && break
  sleep 0.1
done
[ -n "$compositor" ] || fail "weston's window is not on the X screen"
xdotool windowfocus "$compositor"
xdotool mousemove 640 600

picture=$work/sky.bmp
"$helper" picture "$picture" 1000 800 || fail "cannot make the test picture"
"$helper" expected "$picture" "$work/expected.txt" || fail "cannot compute the expected report"
mkdir -p "$work/out"

step "starting the program on Wayland"
# No X display for it: Wayland or nothing. The protocol log says which
# windows it shows and which titles they take.
env -u DISPLAY HOME="$work/home" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
  "$app" >"$work/app.log" 2>&1 &
app_pid=$!
main=$(wait_toplevel '天体坐标测量' 0) || fail "the main window did not take its title"
grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' "$work/app.log" || fail "the main window did not draw"

step "opening $picture"
before=$(log_lines)
xdotool key ctrl+o
dialog=$(wait_toplevel "$open_title" "$before") || fail "no open dialog after Ctrl+O"
wl_file_dialog $dialog "$picture"
wait_toplevel 'sky.bmp — 天体坐标测量' "$before" >/dev/null || fail "the window did not take the picture's title"
grep -q "set_title(\"sidereon\")" "$work/app.log" && fail "an error box is shown"

reference_star 100 120 060057 +200919
reference_star 880 200 055906 +200639
reference_star 450 720 060007 +194920

step "measuring (500, 400) and (880, 200)"
click_pixel 500 400
sleep 0.3
click_pixel 880 200
sleep 0.5
grep -q "set_title(\"sidereon\")" "$work/app.log" && fail "an error box is shown"

step "weston's screenshot: the picture and its marks"
weston_shot
answer=$("$helper" locate "$shot" 500 400) || fail "locate failed"
[[ $answer == visible* ]] || fail "the picture is not shown on the Wayland screen ($answer)"
# The frame scrolled to the last two clicks; both show.
expect_mark 500 400 measurement
expect_mark 880 200 reference
expect_mark 880 200 measurement

step "saving"
report=$work/out/report
before=$(log_lines)
xdotool key ctrl+s
dialog=$(wait_toplevel "$save_title" "$before") || fail "no save dialog after Ctrl+S"
wl_file_dialog $dialog "$report"
for _ in $(seq 100); do
  [ -f "$report" ] && break
  sleep 0.1
done
[ -f "$report" ] || fail "no report at $report"
sleep 0.3
grep -q "set_title(\"sidereon\")" "$work/app.log" && fail "an error box is shown"

expect_report "$report" "$work/expected.txt"
grep -aq "det: 0.000041 dis2tan: 0.000556" "$report" || fail "the calibration line is not the worked example's"
echo "saved report ($(wc -c <"$report") bytes) matches"

step "SIGTERM ends it cleanly"
kill -TERM "$app_pid"
status=
for _ in $(seq 100); do
  if ! app_running; then
    wait "$app_pid"
    status=$?
    break
  fi
  sleep 0.1
done
app_pid=
[ -n "$status" ] || fail "the program did not end on SIGTERM"
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -qi 'wayland connection broke\|Segmentation\|Aborted' "$work/app.log" && fail "the program's end was not clean"

echo "1 passed, 0 failed"
exit 0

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
trap 'stop_app; end_child weston_pid; cleanup' EXIT

# The program's Wayland windows, read from its protocol log (WAYLAND_DEBUG):
# a window is a toplevel that took a title, gone once the toplevel is
# destroyed. Lines of the log seen so far, so that a title counts only once.
log_lines() { wc -l <"$work/app.log"; }

# "LINE TOPLEVEL SURFACE" of the first toplevel titled $1 after log line $2,
# with the wl_surface it was made from (object ids are reused, so the last
# such request before the title counts).
toplevel_titled() {
  awk -v after="$2" -v call="set_title(\"$1\")" '
    /get_xdg_surface\(new id xdg_surface@/ {
      match($0, /xdg_surface@[0-9]+/); role = substr($0, RSTART, RLENGTH)
      match($0, /wl_surface@[0-9]+/); surface[role] = substr($0, RSTART, RLENGTH)
    }
    /get_toplevel\(new id xdg_toplevel@/ {
      match($0, /xdg_surface@[0-9]+/); role = substr($0, RSTART, RLENGTH)
      match($0, /xdg_toplevel@[0-9]+/); of[substr($0, RSTART, RLENGTH)] = surface[role]
    }
    NR > after && index($0, call) {
      match($0, /xdg_toplevel@[0-9]+/); toplevel = substr($0, RSTART, RLENGTH)
      print NR, toplevel, of[toplevel]; found = 1; exit
    }
    END { exit !found }' "$work/app.log"
}

# Waits for toplevel_titled $1 $2; within 30 s (a sanitizer build starts
# its dialogs slowly).
wait_toplevel() {
  wait_for 300 toplevel_titled "$1" "$2"
}

# Whether surface $1 has the keyboard: weston's last keyboard enter went to
# it and no leave followed.
has_keyboard() {
  awk -v surface=" $1," '
    /wl_keyboard@[0-9]+\.enter\(/ { focus = index($0, surface) > 0 }
    /wl_keyboard@[0-9]+\.leave\(/ { focus = 0 }
    END { exit !focus }' "$work/app.log"
}

# Waits until surface $1 has the keyboard: keys sent before go elsewhere
# (weston gives it back to the main window only after a closed dialog's
# fade).
wait_keyboard() {
  wait_for 300 has_keyboard "$1" || fail "the keyboard did not come to $2"
}

# Whether the pointer is on the main window and moved (entered or moved)
# after log line $1.
pointer_moved() {
  awk -v after="$1" -v surface=" $main_surface," '
    /wl_pointer@[0-9]+\.enter\(/ { focus = index($0, surface) > 0 }
    /wl_pointer@[0-9]+\.leave\(/ { focus = 0 }
    NR > after && /wl_pointer@[0-9]+\.(enter|motion)\(/ { moved = 1 }
    END { exit !(focus && moved) }' "$work/app.log"
}

# Puts the pointer on screen point ($1, $2) of the main window. Weston's X11
# backend takes the X pointer's position only when the pointer enters its
# window, and otherwise adds up the movements from wherever it had the
# pointer; so the pointer leaves weston's window (Xvfb's screen is taller)
# and comes back at the point, and the program's pointer event for the new
# place is waited for. Already there, it stays: weston would send nothing.
pointed=
point_at() {
  local before
  [ "$1 $2" = "$pointed" ] && return 0
  before=$(log_lines)
  xdotool mousemove 640 $((output_height + 8))
  xdotool mousemove "$1" "$2"
  wait_for 300 pointer_moved "$before" || fail "the program did not get the pointer at $1, $2"
  pointed="$1 $2"
}

# Whether toplevel $2, titled at log line $1, is destroyed.
toplevel_gone() {
  awk -v after="$1" -v call="$2.destroy()" 'NR > after && index($0, call) { found = 1; exit } END { exit !found }' \
    "$work/app.log"
}

# Types path $4 into the file dialog (toplevel $2 on surface $3, titled at
# line $1), accepts it.
wl_file_dialog() {
  local line=$1 toplevel=$2 surface=$3 path=$4
  wait_keyboard "$surface" "the file dialog"
  xdotool key ctrl+a
  xdotool type --delay 15 "$path"
  xdotool key Return
  # A completion list may take the first Enter; a second one goes only to
  # the dialog.
  if ! wait_for 100 toplevel_gone "$line" "$toplevel"; then
    echo "   the completion list took the first Enter"
    has_keyboard "$surface" && xdotool key Return
    wait_for 200 toplevel_gone "$line" "$toplevel" || fail "the file dialog did not close"
  fi
}

# Whether weston's screenshot shows mark $3 (reference|measurement) at
# picture pixel ($1, $2): found through a pixel beside it, which the mark
# does not cover. Says why not on stderr.
shows_mark() {
  local x=$1 y=$2 kind=$3 answer
  answer=$("$helper" locate "$shot" $((x + 20)) $((y + 20))) || fail "locate failed"
  set -- $answer
  if [ "$1" != visible ]; then
    echo "picture pixel ($x, $y) is not on the Wayland screen ($answer)" >&2
    return 1
  fi
  answer=$("$helper" mark "$shot" $(($2 - 20)) $(($3 - 20)) "$kind") || fail "mark check failed"
  if [ "$answer" != yes ]; then
    echo "no $kind mark at picture pixel ($x, $y) on the Wayland screen" >&2
    return 1
  fi
}

# Clicks reference star ($1, $2) and types RA digits $3 and declination $4
# into the entry dialog: it opens in the right ascension, all selected.
reference_star() {
  local x=$1 y=$2 ra=$3 dec=$4 before line toplevel surface
  step "reference star at ($x, $y): $ra $dec"
  before=$(log_lines)
  click_pixel "$x" "$y"
  read -r line toplevel surface <<<"$(wait_toplevel '输入标定星体坐标' "$before")"
  [ -n "$surface" ] || fail "no entry dialog after clicking ($x, $y)"
  wait_keyboard "$surface" "the entry dialog"
  xdotool key Home
  xdotool type --delay 30 -- "$ra"
  xdotool key Tab Home
  xdotool type --delay 30 -- "$dec"
  xdotool key Return
  wait_for 200 toplevel_gone "$line" "$toplevel" || fail "the entry dialog did not close"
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

# Weston's output, and Xvfb's screen 16 rows taller: a strip outside
# weston's window for the pointer to leave it (see point_at).
output_height=1024
start_xvfb 1280x$((output_height + 16))

step "starting weston (X11 backend in Xvfb)"
# A private runtime folder: the socket, and nothing of the desktop's.
export XDG_RUNTIME_DIR=$work/runtime
socket=sidereon-e2e-$$
# Pixman renders without a GPU; --debug lets weston-screenshooter take the
# screen. Without a window manager weston's window sits at the screen's
# origin, so screen points are the same in both. No animations: the screen
# fades in from black at the start and a closed dialog fades out, and a
# screenshot taken during either shows the picture's colours a shade off
# (each the colour of another pixel), or its pixels under the dialog. No key
# repeat either, for the reason Xvfb has none (its rate 0 tells the program).
printf '%s\n' '[shell]' startup-animation=none close-animation=none animation=none focus-animation=none \
  '[keyboard]' repeat-rate=0 >"$work/weston.ini"
weston --config="$work/weston.ini" --backend=x11-backend.so --use-pixman --socket="$socket" --width=1280 \
  --height=$output_height --idle-time=0 --debug --log="$work/weston.log" >"$work/weston.out" 2>&1 &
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

picture=$work/sky.bmp
"$helper" picture "$picture" 1000 800 || fail "cannot make the test picture"
"$helper" expected "$picture" "$work/expected.txt" || fail "cannot compute the expected report"
mkdir -p "$work/out"

step "starting the program on Wayland"
# No X display for it: Wayland or nothing. The protocol log says which
# windows it shows and which titles they take.
# In the sanitizer build: Mesa's software driver, which Qt's Wayland plugin
# loads for EGL, keeps a block to the end and is unloaded before
# LeakSanitizer reports it, so no suppression can name it; the window's own
# leaks are looked for by the offscreen tests.
asan_options=${ASAN_OPTIONS:-}
[ -n "$asan_options" ] && asan_options=$asan_options:detect_leaks=0
env -u DISPLAY HOME="$work/home" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client ${asan_options:+ASAN_OPTIONS=$asan_options} \
  "$app" >"$work/app.log" 2>&1 &
app_pid=$!
read -r _ _ main_surface <<<"$(wait_toplevel '天体坐标测量' 0)"
[ -n "$main_surface" ] || fail "the main window did not take its title"
wait_for 300 grep -q "$main_surface\.attach(wl_buffer@" "$work/app.log" || fail "the main window did not draw"
wait_keyboard "$main_surface" "the main window"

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
click_pixel 880 200
wait_measurements 2 || fail "the measurements did not reach the report"
grep -q "set_title(\"sidereon\")" "$work/app.log" && fail "an error box is shown"

step "weston's screenshot: the picture and its marks"
# The frame scrolled to the last two clicks; both show, once weston has
# composed the frame that draws them.
marks_shown() {
  weston_shot
  shows_mark 500 400 measurement 2>"$work/marks" && shows_mark 880 200 reference 2>"$work/marks" \
    && shows_mark 880 200 measurement 2>"$work/marks"
}
wait_for 100 marks_shown || fail "$(cat "$work/marks")"

step "saving"
report=$work/out/report
wait_keyboard "$main_surface" "the main window"
before=$(log_lines)
xdotool key ctrl+s
dialog=$(wait_toplevel "$save_title" "$before") || fail "no save dialog after Ctrl+S"
wl_file_dialog $dialog "$report"
# Written through a temporary file and renamed: there means complete.
wait_for 300 test -f "$report" || fail "no report at $report"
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

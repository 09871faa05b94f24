#!/usr/bin/env bash
# The built program on Wayland: a headless weston, the program started with
# a picture, weston's screenshot showing the picture in its window, and a
# clean end (status 0) when the session asks it to quit (SIGTERM).
#
#   run_e2e_wayland.sh SIDEREON E2E_HELPER
#
# Exit 0 pass, 1 fail, 77 skipped (weston or its headless backend is missing).
set -uo pipefail

app=${1:?usage: run_e2e_wayland.sh SIDEREON E2E_HELPER}
helper=${2:?usage: run_e2e_wayland.sh SIDEREON E2E_HELPER}
e2e_name=e2e-wayland
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
require_tools weston weston-screenshooter

weston_pid=
stop_weston() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
    weston_pid=
  fi
}
trap 'stop_app; stop_weston; cleanup' EXIT

picture=$work/start.bmp
"$helper" picture "$picture" 400 300 || fail "cannot make the test picture"

step "starting weston (headless)"
# A private runtime folder: the socket, and nothing of the desktop's.
export XDG_RUNTIME_DIR=$work/runtime
socket=sidereon-e2e-$$
# Pixman renders (the default renderer draws nothing); --debug lets
# weston-screenshooter take the screen.
weston --backend=headless-backend.so --use-pixman --socket="$socket" --width=1280 --height=1024 --idle-time=0 \
  --debug --log="$work/weston.log" >"$work/weston.out" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$XDG_RUNTIME_DIR/$socket" ]; then
  if grep -qi 'failed to load module' "$work/weston.log" "$work/weston.out" 2>/dev/null; then
    echo "SKIPPED: weston has no headless backend"
    exit 77
  fi
  tail -n 20 "$work/weston.log" "$work/weston.out" 2>/dev/null
  fail "weston did not start"
fi
export WAYLAND_DISPLAY=$socket
unset DISPLAY

step "starting the program on Wayland with $picture"
# The protocol log says which title the window took and that it drew.
env HOME="$work/home" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client LC_ALL=C.UTF-8 LANG=C.UTF-8 \
  "$app" "$picture" >"$work/app.log" 2>&1 &
app_pid=$!

shown=
for _ in $(seq 150); do
  app_alive
  if grep -q 'set_title("start.bmp — 天体坐标测量")' "$work/app.log" \
     && grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' "$work/app.log"; then
    shown=1
    break
  fi
  sleep 0.1
done
[ -n "$shown" ] || fail "the window did not take its title and draw"
sleep 1
app_alive

step "weston's screenshot"
(cd "$work" && timeout 20 weston-screenshooter >"$work/shooter.log" 2>&1) || {
  cat "$work/shooter.log"
  fail "weston-screenshooter failed"
}
shot=$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -n1)
[ -n "$shot" ] || fail "no screenshot was written"
answer=$("$helper" locate "$shot" 200 150) || fail "locate failed"
[[ $answer == visible* ]] || fail "the picture is not shown on the Wayland screen ($answer)"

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

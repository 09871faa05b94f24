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
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [ "${CI:-}" = true ]; then
      echo "FAIL: $tool is not installed"
      exit 1
    fi
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sidereon-session.XXXXXX")
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$app_pid" ] && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

step() { echo "-- $*"; }
fail() {
  exec 1>&2
  echo "FAIL: $*"
  if [ -n "${DISPLAY:-}" ] && "$helper" shot "$PWD/e2e-session-failure.png" 2>/dev/null; then
    echo "screenshot: $PWD/e2e-session-failure.png"
  fi
  [ -s "$work/app.log" ] && sed 's/^/  /' "$work/app.log" | tail -n 20
  exit 1
}

alive() {
  local state
  state=$(sed -E 's/^[0-9]+ \(.*\) ([A-Za-z]).*/\1/' "/proc/$app_pid/stat" 2>/dev/null)
  case $state in ''|Z*) return 1 ;; esac
  return 0
}

wait_window() {
  local id
  for _ in $(seq 150); do
    alive || fail "the program ended unexpectedly"
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

wait_gone() {
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}

step "--version and --help without a display"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$app" --version 2>&1) || fail "--version failed: $version"
[[ $version =~ ^sidereon\ [0-9]+\.[0-9]+ ]] || fail "--version printed: $version"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$app" --help 2>&1) || fail "--help failed: $help"
grep -q -- '--version' <<<"$help" && grep -q 'FILE' <<<"$help" || fail "--help printed: $help"

step "starting Xvfb"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display"
export DISPLAY=:$(head -n1 "$work/display")

picture=$work/start.bmp
"$helper" picture "$picture" 400 300 || fail "cannot make the test picture"
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"

step "starting the program with $picture"
HOME=$work/home XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb "$app" "$picture" >"$work/app.log" 2>&1 &
app_pid=$!
main=$(wait_window '^天体坐标测量$') || fail "the main window did not show"
sleep 0.5
[ -z "$(xdotool search --onlyvisible --name '^sidereon$' 2>/dev/null)" ] || fail "an error box is shown"
"$helper" shot "$work/shot.png" || fail "no screenshot"
answer=$("$helper" locate "$work/shot.png" 200 150) || fail "locate failed"
[[ $answer == visible* ]] || fail "the picture named on the command line is not shown ($answer)"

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
sleep 0.5
alive || fail "Cancel ended the program"
xdotool search --onlyvisible --name '^天体坐标测量$' | grep -qx "$main" || fail "the main window is gone after Cancel"

echo "1 passed, 0 failed"
exit 0

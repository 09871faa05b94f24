# What the end-to-end scripts share: tools, a work folder cleaned up on exit,
# an X server, the program under test and the windows it shows. Sourced by
# run_e2e*.sh after they set:
#   app, helper   the program and e2e_helper
#   e2e_name      names the work folder and the failure screenshot

# Exit 77 (skipped) when a tool is missing, except in CI, which installs
# them all (scripts/install-deps.sh): there a missing one fails.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      if [ "${CI:-}" = true ]; then
        echo "FAIL: $tool is not installed"
        exit 1
      fi
      echo "SKIPPED: $tool is not installed"
      exit 77
    fi
  done
}

# Qt's file dialogs speak the interface's language, Chinese under the C
# locale the tests run in, where Qt's translations are installed.
if [ -f /usr/share/qt6/translations/qtbase_zh_CN.qm ]; then
  open_title=打开 save_title=另存为
else
  open_title=Open save_title="Save As"
fi
open_dialog="^$open_title\$"
save_dialog="^$save_title\$"

work=$(mktemp -d "${TMPDIR:-/tmp}/sidereon-$e2e_name.XXXXXX")
# The program's (and the screenshot helper's) home and runtime folders.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
xvfb_pid=
app_pid=

# Ends the child whose id the variable named $1 holds, if any, and clears it.
end_child() {
  local -n child=$1
  if [ -n "$child" ]; then
    kill "$child" 2>/dev/null
    wait "$child" 2>/dev/null
    child=
  fi
}

stop_app() {
  end_child app_pid
}

cleanup() {
  stop_app
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  if [ "${KEEP_E2E:-0}" = 1 ]; then
    echo "kept $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'echo "FAIL: interrupted"; exit 1' INT TERM

step() { echo "-- [${SECONDS}s] $*"; }

# Also runs inside $(...): its words go to stderr so that they are seen.
fail() {
  exec 1>&2
  echo "FAIL: $*"
  if [ -n "${DISPLAY:-}" ] && "$helper" shot "$PWD/$e2e_name-failure.png" 2>/dev/null; then
    echo "screenshot: $PWD/$e2e_name-failure.png"
  fi
  if [ -s "$work/app.log" ]; then
    echo "program output:"
    sed 's/^/  /' "$work/app.log" | tail -n 40
  fi
  exit 1
}

# An X server of its own, $1 pixels large (default 1280x1024), as DISPLAY.
# No key repeat (-r): on a busy machine xdotool's key release can come later
# than the repeat delay, and the key would count twice (Ctrl+M showing the
# marks again, a path typed with a doubled letter).
start_xvfb() {
  step "starting Xvfb"
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -r -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb gave no display"; exit 1; }
  export DISPLAY=:$(head -n1 "$work/display")
  echo "display $DISPLAY"
}

# Starts the program with arguments "$@" (environment: any VAR=value words
# in E2E_APP_ENV), its output in $work/app.log; sets app_pid.
start_app() {
  env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb ${E2E_APP_ENV:-} \
    "$app" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
}

# An ended child stays a zombie until waited for, so kill -0 would not do.
app_running() {
  local state
  state=$(sed -E 's/^[0-9]+ \(.*\) ([A-Za-z]).*/\1/' "/proc/$app_pid/stat" 2>/dev/null)
  case $state in
    ''|Z*) return 1 ;;
  esac
  return 0
}

app_alive() {
  app_running || fail "the program ended unexpectedly"
}

# Polls "$@" until it succeeds (and the program, once started, is alive);
# false after $1 tenths of a second.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    [ -z "$app_pid" ] || app_alive
    sleep 0.1
  done
  return 1
}

# The id of the visible window whose caption matches $1, within 15 s.
wait_window() {
  local pattern=$1 id
  for _ in $(seq 150); do
    app_alive
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits until the window $1 is no longer shown; false after $2 tenths of a second.
wait_gone() {
  local id=$1 tenths=${2:-50}
  for _ in $(seq "$tenths"); do
    app_alive
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$id" || return 0
    sleep 0.1
  done
  return 1
}

# Top-left corner of window $1 on the screen: "X Y".
window_origin() {
  xdotool getwindowgeometry "$1" | sed -nE 's/.*Position: ([0-9-]+),([0-9-]+).*/\1 \2/p'
}

no_error_box() {
  local box
  box=$(xdotool search --onlyvisible --name '^sidereon$' 2>/dev/null | head -n1)
  [ -z "$box" ] || fail "an error box is shown"
}

# Types path $2 into the file dialog $1 and accepts it.
file_dialog() {
  local dialog=$1 path=$2
  xdotool windowfocus "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 15 "$path"
  xdotool key Return
  # A completion list may take the first Enter; a second one goes only to
  # a dialog still shown.
  if ! wait_gone "$dialog" 100; then
    echo "   the completion list took the first Enter"
    xdotool key Return
    wait_gone "$dialog" 200 || fail "the file dialog did not close"
  fi
}

# Types RA digits $2 and declination $3 (sign and digits) into the entry
# dialog $1 and presses Enter; $4 the screen scale factor (default 1).
enter_coordinates() {
  local dialog=$1 ra=$2 dec=$3 factor=${4:-1} dx dy
  read -r dx dy <<<"$(window_origin "$dialog")"
  xdotool windowfocus "$dialog"
  # The two fields sit at (68, 40) and (68, 72) in the dialog, 121 x 24
  # logical pixels.
  xdotool mousemove "$(awk -v o="$dx" -v f="$factor" 'BEGIN { printf "%d", o + 120 * f }')" \
    "$(awk -v o="$dy" -v f="$factor" 'BEGIN { printf "%d", o + 52 * f }')" click 1
  xdotool key Home
  xdotool type --delay 30 -- "$ra"
  xdotool mousemove "$(awk -v o="$dx" -v f="$factor" 'BEGIN { printf "%d", o + 120 * f }')" \
    "$(awk -v o="$dy" -v f="$factor" 'BEGIN { printf "%d", o + 84 * f }')" click 1
  xdotool key Home
  xdotool type --delay 30 -- "$dec"
  xdotool key Return
  wait_gone "$dialog" || fail "the entry dialog did not close"
  no_error_box
}

# Puts the pointer on screen point ($1, $2). A script may replace it: on
# Wayland it waits until the program has the pointer there.
point_at() {
  xdotool mousemove "$1" "$2"
}

# Clicks picture pixel ($1, $2) (found with the helper's locate on a
# screenshot), scrolling the frame until it is in view: one wheel notch at
# a time, each waited for on the screen (the part of the picture shown
# changes), so that no click lands on a frame still to scroll.
click_pixel() {
  local x=$1 y=$2 answer before= covered=0 unmoved=0 absent=0
  for _ in $(seq 700); do
    app_alive
    "$helper" shot "$work/shot.png" || fail "no screenshot"
    answer=$("$helper" locate "$work/shot.png" "$x" "$y") || fail "locate failed"
    set -- $answer
    case $1 in
      visible)
        point_at "$2" "$3"
        xdotool click 1
        return 0 ;;
      hidden)
        if [ "${*:6}" = "$before" ]; then
          unmoved=$((unmoved + 1))
          [ $unmoved -lt 200 ] || fail "the frame did not scroll toward picture pixel ($x, $y)"
          sleep 0.1
          continue
        fi
        if [ "$2" = 0 ] && [ "$3" = 0 ]; then
          covered=$((covered + 1))
          [ $covered -lt 100 ] || fail "picture pixel ($x, $y) is covered"
          sleep 0.1
          continue
        fi
        point_at "$4" "$5"
        # Wheel buttons: 4 up, 5 down, 6 left, 7 right.
        case $2$3 in
          -1*) xdotool click 6 ;;
          1*) xdotool click 7 ;;
          0-1) xdotool click 4 ;;
          01) xdotool click 5 ;;
        esac
        before="${*:6}"
        unmoved=0 ;;
      *)
        # Not drawn yet: a picture is read in the background.
        absent=$((absent + 1))
        [ $absent -lt 300 ] || fail "the picture is not on the screen (looking for pixel $x, $y)"
        sleep 0.1 ;;
    esac
  done
  fail "could not scroll picture pixel ($x, $y) into view"
}

# Clicks reference star ($1, $2) through click_pixel (a script may replace it) and
# enters RA digits $3 and declination $4 in the entry dialog.
reference_star() {
  local x=$1 y=$2 dialog
  step "reference star at ($x, $y): $3 $4"
  click_pixel "$x" "$y"
  dialog=$(wait_window '^输入标定星体坐标$') || fail "no entry dialog after clicking ($x, $y)"
  enter_coordinates "$dialog" "$3" "$4"
}

# The program's recovery copy, written half a second after a change.
recovery_folder=$work/home/.local/share/sidereon/sidereon/recovery

# Whether the recovery copy has a line matching the extended expression $1.
recovery_has() {
  grep -qaE -- "$1" "$recovery_folder"/*.recovery 2>/dev/null
}

# Waits until the report in the recovery copy has measurement $1: the
# program has taken the clicks up to it. False after 30 s.
wait_measurements() {
  wait_for 300 recovery_has "^测量星 *$1:"
}

# Saves the report of main window $1 to $2 through Ctrl+S and the dialog.
save_report() {
  local main=$1 report=$2 dialog
  xdotool windowfocus "$main"
  xdotool key ctrl+s
  dialog=$(wait_window "$save_dialog") || fail "no save dialog after Ctrl+S"
  file_dialog "$dialog" "$report"
  # Written through a temporary file and renamed: there means complete.
  wait_for 300 test -f "$report"
  no_error_box
  [ -f "$report" ] || fail "no report at $report"
}

# Fails unless report $1 has the bytes of $2, showing both (as UTF-8, ^M
# for CR) when they differ.
expect_report() {
  local report=$1 expected=$2
  cmp -s "$report" "$expected" && return 0
  echo "expected (GBK as UTF-8, ^M = CR):"
  iconv -f GBK -t UTF-8 "$expected" | cat -A | sed 's/^/  /'
  echo "saved:"
  iconv -f GBK -t UTF-8 "$report" | cat -A | sed 's/^/  /'
  cmp "$report" "$expected"
  fail "the saved report differs"
}

# Waits until picture pixel (100, 100) shows and sets ox, oy to the screen
# position of picture pixel (0, 0).
find_picture_origin() {
  local seen sx sy
  for _ in $(seq 30); do
    "$helper" shot "$work/shot.png" || fail "no screenshot"
    read -r seen sx sy <<<"$("$helper" locate "$work/shot.png" 100 100)"
    [ "$seen" = visible ] && break
    sleep 0.2
  done
  [ "$seen" = visible ] || fail "the picture does not show"
  ox=$((sx - 100))
  oy=$((sy - 100))
  echo "picture pixel (0, 0) at $ox, $oy"
}

# Whether the screen shows a star field at 1:1 with stars at picture pixels
# ($1, $2), ($3, $4), ($5, $6), its pixel (0, 0) within two screen pixels of
# ($ox, $oy).
stars_shown() {
  local answer
  "$helper" shot "$work/shot.png" || fail "no screenshot"
  answer=$("$helper" stars "$work/shot.png" "$@" "$ox" "$oy") || fail "the star search failed"
  [[ $answer == at* ]]
}

#!/usr/bin/env bash
# End-to-end run of the program in a real X server at the screen scale
# factors 1, 1.25, 1.5, 2 and 3 (QT_SCALE_FACTOR): over a picture whose
# pixels tell their own position by their colour, click single device
# pixels (every device pixel across a few picture pixels, up to the last
# column and row) at the zooms 1, 4 and 1/2 (Ctrl+wheel), save the report,
# and compare the X and Y of every report line with the colour that a
# screenshot showed under its click.
#
#   run_e2e_scale.sh SIDEREON E2E_HELPER [FACTOR...]
#
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing). A failure leaves a
# screenshot e2e-scale-failure.png in the current folder. KEEP_E2E=1 keeps
# the temporary folder.
set -uo pipefail

app=${1:?usage: run_e2e_scale.sh SIDEREON E2E_HELPER [FACTOR...]}
helper=${2:?usage: run_e2e_scale.sh SIDEREON E2E_HELPER [FACTOR...]}
shift 2
factors=("$@")
[ ${#factors[@]} -gt 0 ] || factors=(1 1.25 1.5 2 3)
for tool in Xvfb xdotool iconv awk; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    # CI installs them (scripts/install-deps.sh): there a missing one fails.
    if [ "${CI:-}" = true ]; then
      echo "FAIL: $tool is not installed"
      exit 1
    fi
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done

width=1000
height=800
work=$(mktemp -d "${TMPDIR:-/tmp}/sidereon-e2e-scale.XXXXXX")
xvfb_pid=
app_pid=
stop_app() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=
  fi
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
  if [ -n "${DISPLAY:-}" ] && "$helper" shot "$PWD/e2e-scale-failure.png" 2>/dev/null; then
    echo "screenshot: $PWD/e2e-scale-failure.png"
  fi
  if [ -s "$work/app.log" ]; then
    echo "program output:"
    sed 's/^/  /' "$work/app.log" | tail -n 40
  fi
  exit 1
}

# An ended child stays a zombie until waited for, so kill -0 would not do.
app_alive() {
  local state
  state=$(sed -E 's/^[0-9]+ \(.*\) ([A-Za-z]).*/\1/' "/proc/$app_pid/stat" 2>/dev/null)
  case $state in
    ''|Z*) fail "the program ended unexpectedly" ;;
  esac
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
  sleep 0.3
  xdotool key Return
  # A completion list may take the first Enter.
  if ! wait_gone "$dialog" 30; then
    xdotool key Return
    wait_gone "$dialog" || fail "the file dialog did not close"
  fi
}

# A screenshot, then the device pixels to click in mode $1 at zoom $2
# (lines of "SX SY X Y LEVEL" or "SX SY none") into $work/aim.
aim() {
  local mode=$1 zoom=$2
  sleep 0.4
  "$helper" shot "$work/shot.bmp" || fail "no screenshot"
  "$helper" aim "$work/shot.bmp" "$width" "$height" "$zoom" "$factor" "$mode" >"$work/aim" 2>"$work/aim.err" \
    || fail "scale $factor, zoom $zoom, $mode: $(cat "$work/aim.err")"
  [ -s "$work/aim" ] || fail "scale $factor, zoom $zoom, $mode: nothing to click"
}

# Clicks every device pixel of $work/aim, one xdotool run, and keeps what
# each must report.
click_aimed() {
  local label=$1 args=()
  while read -r sx sy rest; do
    args+=(mousemove "$sx" "$sy" click --delay 5 1)
    echo "$label $sx $sy $rest" >>"$work/expected"
  done <"$work/aim"
  app_alive
  xdotool "${args[@]}"
  echo "   $label: $(wc -l <"$work/aim") clicks"
}

# The middle of the picture on the screen, from the last aim: "SX SY".
aim_middle() {
  awk 'NR == 1 { minx = maxx = $1; miny = maxy = $2 }
       { if ($1 < minx) minx = $1; if ($1 > maxx) maxx = $1; if ($2 < miny) miny = $2; if ($2 > maxy) maxy = $2 }
       END { printf "%d %d\n", (minx + maxx) / 2, (miny + maxy) / 2 }' "$work/aim"
}

# Turns the wheel ($1: 4 up, 5 down, 6 left, 7 right) $2 notches at the
# point ($3, $4), with Ctrl held when $5 is "ctrl".
wheel() {
  local button=$1 notches=$2 x=$3 y=$4 key=${5:-}
  xdotool mousemove "$x" "$y"
  if [ "$key" = ctrl ]; then
    xdotool keydown ctrl click --repeat "$notches" --delay 80 "$button" keyup ctrl
  else
    xdotool click --repeat "$notches" --delay 10 "$button"
  fi
  sleep 0.3
}

# The whole road at scale factor $1.
run_factor() {
  factor=$1
  local main dialog ox oy ra dec report mx my i
  step "scale $factor: starting the program"
  : >"$work/expected"
  HOME=$work/home XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$factor \
    "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  main=$(wait_window '^天体坐标测量$') || fail "the main window did not show"
  # Without a window manager the window stays where it asks to be; at the
  # origin the whole of it fits the screen at every factor.
  xdotool windowmove "$main" 0 0
  sleep 0.3
  xdotool mousemove 300 10
  xdotool windowfocus "$main"

  xdotool key ctrl+o
  dialog=$(wait_window '^Open$') || fail "no open dialog after Ctrl+O"
  file_dialog "$dialog" "$picture"
  no_error_box
  # The marks of the clicks would cover the colours they are checked against.
  xdotool windowfocus "$main"
  xdotool key ctrl+m

  step "scale $factor: three reference stars"
  aim stars 1
  cp "$work/aim" "$work/stars"
  i=0
  for coordinates in "060057 +200919" "055906 +200639" "060007 +194920"; do
    read -r ra dec <<<"$coordinates"
    i=$((i + 1))
    sed -n "${i}p" "$work/stars" >"$work/aim"
    click_aimed "star$i"
    dialog=$(wait_window '^输入标定星体坐标$') || fail "no entry dialog after the click on star $i"
    read -r ox oy <<<"$(window_origin "$dialog")"
    xdotool windowfocus "$dialog"
    # The two fields sit at (68, 40) and (68, 72) in the dialog, 121 x 24
    # logical pixels.
    xdotool mousemove "$(awk -v o="$ox" -v f="$factor" 'BEGIN { printf "%d", o + 120 * f }')" \
      "$(awk -v o="$oy" -v f="$factor" 'BEGIN { printf "%d", o + 52 * f }')" click 1
    xdotool key Home
    xdotool type --delay 30 "$ra"
    xdotool mousemove "$(awk -v o="$ox" -v f="$factor" 'BEGIN { printf "%d", o + 120 * f }')" \
      "$(awk -v o="$oy" -v f="$factor" 'BEGIN { printf "%d", o + 84 * f }')" click 1
    xdotool key Home
    xdotool type --delay 30 "$dec"
    xdotool key Return
    wait_gone "$dialog" || fail "the entry dialog did not close"
    no_error_box
  done

  step "scale $factor: zoom 1"
  aim inside 1
  click_aimed "zoom1-inside"
  read -r mx my <<<"$(aim_middle)"
  wheel 5 15 "$mx" "$my"
  wheel 7 15 "$mx" "$my"
  aim edge 1
  click_aimed "zoom1-edge"

  step "scale $factor: zoom 4 (Ctrl+wheel)"
  wheel 4 4 "$mx" "$my" ctrl
  aim inside 4
  click_aimed "zoom4-inside"
  wheel 5 70 "$mx" "$my"
  wheel 7 70 "$mx" "$my"
  aim edge 4
  click_aimed "zoom4-edge"

  step "scale $factor: zoom 1/2 (Ctrl+wheel)"
  wheel 5 6 "$mx" "$my" ctrl
  aim inside 0.5
  click_aimed "zoom1/2-inside"
  aim edge 0.5
  click_aimed "zoom1/2-edge"
  sleep 0.5
  no_error_box

  step "scale $factor: saving"
  report=$work/out/report-$factor.txt
  xdotool windowfocus "$main"
  xdotool key ctrl+s
  dialog=$(wait_window '^Save As$') || fail "no save dialog after Ctrl+S"
  file_dialog "$dialog" "$report"
  for _ in $(seq 100); do
    [ -f "$report" ] && break
    sleep 0.1
  done
  sleep 0.3
  [ -f "$report" ] || fail "no report at $report"
  stop_app

  # The report's X and Y in order: three reference stars, then one
  # measurement per click that did not land on the margin.
  iconv -f GBK -t UTF-8 "$report" | sed -nE 's/.*X: *([0-9]+)  Y: *([0-9]+).*/\1 \2/p' >"$work/reported"
  awk -v factor="$factor" '
    FILENAME == ARGV[1] { got[++n] = $0; next }
    $4 == "none" { next }
    {
      if (++k > n) { missing++; next }
      split(got[k], r, " ")
      size = 2 ^ $6
      if (int(r[1] / size) != int($4 / size) || int(r[2] / size) != int($5 / size)) {
        if (bad++ < 20)
          printf "  %s: device pixel %d, %d shows %d, %d; the report says %d, %d\n", $1, $2, $3, $4, $5, r[1], r[2]
      }
    }
    END {
      if (missing) printf "  %d clicks gave no report line\n", missing
      if (k < n) printf "  %d report lines more than clicks on the picture\n", n - k
      printf "   scale %s: %d clicks checked\n", factor, k
      exit (bad || missing || k < n) ? 1 : 0
    }' "$work/reported" "$work/expected" || fail "scale $factor: the report names other pixels than the clicks showed"
}

step "starting Xvfb"
Xvfb -displayfd 3 -screen 0 1920x1960x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb gave no display"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
echo "display $DISPLAY"

picture=$work/sky.bmp
"$helper" picture "$picture" "$width" "$height" || fail "cannot make the test picture"
mkdir -p "$work/out" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
# The helper's screenshots are a Qt program too.
export XDG_RUNTIME_DIR=$work/runtime

for f in "${factors[@]}"; do
  run_factor "$f"
done
echo "${#factors[@]} passed, 0 failed"
exit 0

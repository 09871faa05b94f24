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
e2e_name=e2e-scale
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool iconv awk

width=1000
height=800

# Whether a screenshot has the device pixels to click in mode $1 at zoom $2
# (lines of "SX SY X Y LEVEL" or "SX SY none", into $work/aim).
aimed() {
  local mode=$1 zoom=$2
  "$helper" shot "$work/shot.bmp" || fail "no screenshot"
  "$helper" aim "$work/shot.bmp" "$width" "$height" "$zoom" "$factor" "$mode" >"$work/aim" 2>"$work/aim.err" \
    && [ -s "$work/aim" ]
}

# The device pixels to click, from the first screenshot that shows the
# picture at that zoom and, for the edges, scrolled to its end: the wheel
# turns and zooms before it are then all drawn (each zoom notch draws
# another size, and the frame stops at the end).
aim() {
  local mode=$1 zoom=$2
  wait_for 300 aimed "$mode" "$zoom" || fail "scale $factor, zoom $zoom, $mode: $(cat "$work/aim.err")"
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
}

# Whether no reference star's mark shows where its click was ($work/stars).
star_marks_hidden() {
  local sx sy rest
  "$helper" shot "$work/shot.bmp" || fail "no screenshot"
  while read -r sx sy rest; do
    [ "$("$helper" mark "$work/shot.bmp" "$sx" "$sy" reference "$(awk -v f="$factor" 'BEGIN { printf "%d", 14 * f }')")" = no ] \
      || return 1
  done <"$work/stars"
}

# The whole road at scale factor $1.
run_factor() {
  factor=$1
  local main dialog ox oy ra dec report mx my i
  step "scale $factor: starting the program"
  : >"$work/expected"
  E2E_APP_ENV="QT_SCALE_FACTOR=$factor" start_app
  main=$(wait_window '^天体坐标测量$') || fail "the main window did not show"
  # Without a window manager the window stays where it asks to be; at the
  # origin the whole of it fits the screen at every factor.
  xdotool windowmove --sync "$main" 0 0
  xdotool mousemove 300 10
  xdotool windowfocus "$main"

  xdotool key ctrl+o
  dialog=$(wait_window "$open_dialog") || fail "no open dialog after Ctrl+O"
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
    enter_coordinates "$dialog" "$ra" "$dec" "$factor"
  done
  # Ctrl+M went before the stars' clicks: once they are in the report it has
  # been taken, or lost (it can be while the window takes the keyboard back
  # from the open dialog); then the stars' marks show, and it goes again.
  wait_for 300 recovery_has '^参考星3:' || fail "scale $factor: the reference stars did not reach the report"
  if ! star_marks_hidden; then
    echo "   the marks show: Ctrl+M again"
    xdotool windowfocus "$main"
    xdotool key ctrl+m
    wait_for 300 star_marks_hidden || fail "scale $factor: the marks do not hide"
  fi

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
  # Every click on the picture, less the three stars, is a measurement.
  wait_measurements $(($(awk '$4 != "none"' "$work/expected" | wc -l) - 3)) \
    || fail "scale $factor: the clicks did not all reach the report"
  no_error_box

  step "scale $factor: saving"
  report=$work/out/report-$factor.txt
  save_report "$main" "$report"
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

start_xvfb 1920x1960

picture=$work/sky.bmp
"$helper" picture "$picture" "$width" "$height" || fail "cannot make the test picture"
mkdir -p "$work/out"
# The helper's screenshots are a Qt program too.
export XDG_RUNTIME_DIR=$work/runtime

for f in "${factors[@]}"; do
  run_factor "$f"
done
echo "${#factors[@]} passed, 0 failed"
exit 0

#!/usr/bin/env bash
# The precise mode end to end in a real X server: Ctrl+E, a rendered 16-bit
# FITS field at a known WCS opened through the dialog, three reference stars
# clicked 1-2 pixels off their centres and typed to the millisecond, a fourth
# added with Shift+click, three stars measured the same way; the saved
# report's lines are checked against the truth.
#
#   run_e2e_precise.sh SIDEREON E2E_HELPER
#
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

app=${1:?usage: run_e2e_precise.sh SIDEREON E2E_HELPER}
helper=${2:?usage: run_e2e_precise.sh SIDEREON E2E_HELPER}
e2e_name=e2e-precise
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool iconv awk

start_xvfb

# A picture whose pixels carry their position shows where picture pixel
# (0, 0) is on the screen; at 1:1 every picture opens there.
colours=$work/colours.bmp
"$helper" picture "$colours" 640 480 || fail "cannot make the test picture"
fits=$work/field.fits
plan=$work/plan.txt
"$helper" precisefield "$fits" "$plan" || fail "cannot render the FITS field"
mkdir -p "$work/out"

step "starting the program with $colours"
start_app "$colours"
main=$(wait_window '天体坐标测量') || fail "the main window did not show"
find_picture_origin

step "precise mode on, opening $fits"
xdotool windowfocus "$main"
xdotool key ctrl+e
xdotool key ctrl+o
dialog=$(wait_window "$open_dialog") || fail "no open dialog after Ctrl+O"
file_dialog "$dialog" "$fits"
no_error_box
# The field drawn where the colours were, before any click on it.
read -r _ x1 y1 _ <<<"$(sed -n 1p "$plan")"
read -r _ x2 y2 _ <<<"$(sed -n 2p "$plan")"
read -r _ x3 y3 _ <<<"$(sed -n 3p "$plan")"
wait_for 300 stars_shown "$x1" "$y1" "$x2" "$y2" "$x3" "$y3" || fail "the FITS field does not show"

star=0
measured=0
while read -r kind x y ra dec; do
  case $kind in
    reference)
      star=$((star + 1))
      step "reference star $star near ($x, $y): $ra $dec"
      xdotool mousemove $((ox + x)) $((oy + y))
      if [ $star -le 3 ]; then
        xdotool click 1
      else
        # Further stars refit the calibration.
        xdotool keydown shift click 1 keyup shift
      fi
      box=$(wait_window '^输入标定星体坐标$') || fail "no entry dialog for reference star $star"
      enter_coordinates "$box" "$ra" "$dec" ;;
    measure)
      measured=$((measured + 1))
      step "measuring near ($x, $y)"
      xdotool mousemove $((ox + x)) $((oy + y)) click 1
      wait_measurements $measured || fail "measurement $measured did not reach the report"
      no_error_box ;;
  esac
done <"$plan"

step "saving"
report=$work/out/report
save_report "$main" "$report"
iconv -f GBK -t UTF-8 "$report" >"$work/report.txt" || fail "the report is not GBK"
sed 's/^/  /' "$work/report.txt"
grep -q '^TAN: RA0 ' "$work/report.txt" || fail "no gnomonic calibration line"
grep -q '参考星4 残差' "$work/report.txt" || fail "no residual line after the fourth star"
"$helper" checkprecise "$work/report.txt" "$plan" 0.25 || fail "the measured positions are off the truth"
echo "1 passed, 0 failed"
exit 0

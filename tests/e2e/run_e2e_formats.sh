#!/usr/bin/env bash
# End-to-end run of the program with the deep picture formats, in a real X
# server: open a 16-bit TIFF and then a FITS picture through the file
# dialog, check in screenshots that their marked pixels show where the
# picture puts them (the FITS rows stored bottom-up), click three reference
# stars on the FITS picture and type their coordinates, measure a fourth
# mark, save the report and compare its bytes with the report the core
# computes for the same pixels.
#
#   run_e2e_formats.sh SIDEREON E2E_HELPER
#
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing). A failure leaves a
# screenshot e2e-formats-failure.png in the current folder. KEEP_E2E=1
# keeps the temporary folder.
set -uo pipefail

app=${1:?usage: run_e2e_formats.sh SIDEREON E2E_HELPER}
helper=${2:?usage: run_e2e_formats.sh SIDEREON E2E_HELPER}
e2e_name=e2e-formats
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool cmp iconv awk


# Opens picture $1 through Ctrl+O and the file dialog.
open_picture() {
  local dialog
  step "opening $1"
  xdotool windowfocus "$main"
  xdotool key ctrl+o
  dialog=$(wait_window "$open_dialog") || fail "no open dialog after Ctrl+O"
  file_dialog "$dialog" "$1"
  no_error_box
}

# The screen point of picture pixel (0, 0), found from the marks of picture
# $1 (fits or tiff16): sets ox and oy. Every mark must show as a lone bright
# pixel at its place in the picture as shown; a picture upside down, or the
# other picture, matches nowhere.
find_picture() {
  local kind=$1 answer
  for _ in $(seq 30); do
    app_alive
    "$helper" shot "$work/shot.png" || fail "no screenshot"
    answer=$("$helper" findmarks "$work/shot.png" "$kind") || fail "findmarks failed"
    set -- $answer
    if [ "$1" = at ]; then
      ox=$2
      oy=$3
      return 0
    fi
    sleep 0.2
  done
  fail "the marks of the $kind picture do not show where the picture puts them ($answer)"
}

# Clicks picture pixel ($1, $2) of the picture found last; replaces the
# library's click_pixel (these pictures are found by their marks).
click_pixel() {
  xdotool mousemove $((ox + $1)) $((oy + $2)) click 1
}

start_xvfb

fits=$work/sky.fits
tiff=$work/sky16.tif
"$helper" fits "$fits" || fail "cannot make the FITS picture"
"$helper" tiff16 "$tiff" || fail "cannot make the TIFF picture"
# Reference stars and the measured star are marks of the pictures.
"$helper" report "$fits" "$work/expected.txt" 60 50 430 90 250 300 320 200 \
  || fail "cannot compute the expected report"
mkdir -p "$work/out"

step "starting the program"
start_app
main=$(wait_window '^天体坐标测量$') || fail "the main window did not show"
read -r mx my <<<"$(window_origin "$main")"
xdotool mousemove $((mx + 300)) $((my + 12))
xdotool windowfocus "$main"

open_picture "$tiff"
find_picture tiff16
echo "TIFF picture shown at $ox, $oy"

open_picture "$fits"
find_picture fits
echo "FITS picture shown at $ox, $oy"

reference_star 60 50 060057 +200919
reference_star 430 90 055906 +200639
reference_star 250 300 060007 +194920

step "measuring (320, 200)"
click_pixel 320 200
wait_measurements 1 || fail "the measurement did not reach the report"
no_error_box

step "saving"
report=$work/out/report
save_report "$main" "$report"

saved=$(iconv -f GBK -t UTF-8 "$report") || fail "the report is not GBK"
grep -q "^测量星 1: X: 320  Y: 200" <<<"$saved" \
  || fail "the measurement line does not give the pixel as shown (X: 320 Y: 200)"
if ! cmp -s "$report" "$work/expected.txt"; then
  echo "expected (GBK as UTF-8, ^M = CR):"
  iconv -f GBK -t UTF-8 "$work/expected.txt" | cat -A | sed 's/^/  /'
  echo "saved:"
  cat -A <<<"$saved" | sed 's/^/  /'
  fail "the saved report differs"
fi
echo "saved report ($(wc -c <"$report") bytes) matches; measured X: 320 Y: 200"
echo "1 passed, 0 failed"
exit 0

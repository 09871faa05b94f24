#!/usr/bin/env bash
# Plate solving end to end in a real X server: a 2° FITS field rendered from
# Tycho-2 stars at a known WCS opened through the dialog, Ctrl+L, the
# solution awaited in the report's recovery copy, three stars clicked, the
# report saved through the dialog and its positions checked against the truth.
#
#   run_e2e_solve.sh SIDEREON E2E_HELPER CATALOGUE
#
# Exit 0 pass, 1 fail, 77 skipped (a tool, solve-field or an index is missing).
set -uo pipefail

app=${1:?usage: run_e2e_solve.sh SIDEREON E2E_HELPER CATALOGUE}
helper=${2:?usage: run_e2e_solve.sh SIDEREON E2E_HELPER CATALOGUE}
catalogue=${3:?usage: run_e2e_solve.sh SIDEREON E2E_HELPER CATALOGUE}
e2e_name=e2e-solve
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool iconv awk
# The solver and the index files of a 2° field are optional packages.
if ! command -v solve-field >/dev/null 2>&1 \
  || ! ls /usr/share/astrometry/index-tycho2-0[89]*.fits /usr/share/astrometry/index-tycho2-10*.fits >/dev/null 2>&1; then
  echo "SKIPPED: solve-field or the Tycho-2 index files are not installed"
  exit 77
fi

start_xvfb

# A picture whose pixels carry their position shows where picture pixel
# (0, 0) is on the screen; at 1:1 every picture opens there.
colours=$work/colours.bmp
"$helper" picture "$colours" 640 480 || fail "cannot make the test picture"
fits=$work/field.fits
truth=$work/truth.txt
"$helper" solvefield "$fits" "$truth" "$catalogue" || fail "cannot render the FITS field"
mkdir -p "$work/out"
recovery=$recovery_folder

step "starting the program with $colours"
start_app "$colours"
main=$(wait_window '天体坐标测量') || fail "the main window did not show"
find_picture_origin

step "opening $fits"
xdotool windowfocus "$main"
xdotool key ctrl+o
dialog=$(wait_window "$open_dialog") || fail "no open dialog after Ctrl+O"
file_dialog "$dialog" "$fits"
no_error_box
wait_window 'field\.fits' >/dev/null || fail "the window does not name the FITS picture"
# The field drawn where the colours were, before any click on it.
wait_for 300 stars_shown $(awk '$1 == "measure" { printf "%s %s ", $2, $3 }' "$truth") \
  || fail "the FITS field does not show"

step "solving (Ctrl+L)"
xdotool windowfocus "$main"
xdotool key ctrl+l
# The solution's WCS line reaches the report, and its recovery copy within a second.
wait_for 900 recovery_has '^WCS: RA0 ' || fail "no solution in the report after 90 s"
step "solved"
no_error_box

measured=0
while read -r kind x y _ _; do
  [ "$kind" = measure ] || continue
  measured=$((measured + 1))
  step "measuring the star at ($x, $y)"
  xdotool mousemove $((ox + x)) $((oy + y)) click 1
  wait_measurements $measured || fail "measurement $measured did not reach the report"
  no_error_box
done <"$truth"

step "saving"
report=$work/out/report
save_report "$main" "$report"
iconv -f GBK -t UTF-8 "$report" >"$work/report.txt" || fail "the report is not GBK"
sed 's/^/  /' "$work/report.txt"
grep -q '底片解算' "$work/report.txt" || fail "the report does not name the plate solution"
"$helper" checksolve "$work/report.txt" "$truth" 1.0 || fail "the measured positions are off the truth"
echo "1 passed, 0 failed"
exit 0

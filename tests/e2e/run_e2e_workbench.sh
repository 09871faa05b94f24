#!/usr/bin/env bash
# A first evening with the program in a real X server, in English or in
# Chinese: a FITS field rendered from Tycho-2 stars opens fitted to the
# window (as chosen in the settings), is zoomed in and panned with Space held
# before any click (no entry dialog, no space in the report), solved with a
# position hint typed into the solve options dialog (the hint reaches
# solve-field), and its solution read after the pointer has moved on; the
# report is saved and checked.
#
#   run_e2e_workbench.sh SIDEREON E2E_HELPER CATALOGUE zh|en [SCREENSHOT.png]
#
# The window's screenshot after the solve goes to SCREENSHOT.png when given
# (the README's). Exit 0 pass, 1 fail, 77 skipped (a tool, solve-field or
# an index is missing).
set -uo pipefail

app=${1:?usage: run_e2e_workbench.sh SIDEREON E2E_HELPER CATALOGUE zh|en [SCREENSHOT]}
helper=${2:?usage: run_e2e_workbench.sh SIDEREON E2E_HELPER CATALOGUE zh|en [SCREENSHOT]}
catalogue=${3:?usage: run_e2e_workbench.sh SIDEREON E2E_HELPER CATALOGUE zh|en [SCREENSHOT]}
language=${4:?usage: run_e2e_workbench.sh SIDEREON E2E_HELPER CATALOGUE zh|en [SCREENSHOT]}
screenshot=${5:-}
e2e_name=e2e-workbench-$language
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool iconv awk
if [ "$language" = en ]; then
  open_title=Open save_title="Save As" open_dialog='^Open$' save_dialog='^Save As$'
fi
if ! command -v solve-field >/dev/null 2>&1 \
  || ! ls /usr/share/astrometry/index-tycho2-0[89]*.fits /usr/share/astrometry/index-tycho2-10*.fits >/dev/null 2>&1; then
  echo "SKIPPED: solve-field or the Tycho-2 index files are not installed"
  exit 77
fi

start_xvfb

fits=$work/field.fits
"$helper" solvefield "$fits" "$work/truth.txt" "$catalogue" || fail "cannot render the FITS field"
mkdir -p "$work/out" "$work/bin" "$work/home/.config/sidereon"
# The solver, its arguments noted on the way.
cat >"$work/bin/solve-field" <<WRAPPER
#!/bin/sh
echo "\$*" >>"$work/solver-args"
exec "$(command -v solve-field)" "\$@"
WRAPPER
chmod +x "$work/bin/solve-field"
# Chosen earlier: the language, and pictures opened fitted.
printf '[interface]\nlanguage=%s\n\n[view]\nopenPicturesFitted=true\n' "$language" \
  >"$work/home/.config/sidereon/sidereon.conf"

step "starting the program with $fits ($language)"
E2E_APP_ENV="SIDEREON_SOLVE_FIELD=$work/bin/solve-field" start_app "$fits"
main=$(wait_window 'field\.fits — ') || fail "the main window did not show the picture"
read -r mx my <<<"$(window_origin "$main")"
xdotool windowfocus --sync "$main"
no_error_box

step "zooming in and panning with Space held, before any click"
# Over the picture's middle; the report has the keyboard.
xdotool mousemove $((mx + 300)) $((my + 350))
xdotool key ctrl+equal ctrl+equal
xdotool keydown space mousedown 1 mousemove_relative -- -80 -60 mousemove_relative -- -80 -60 mouseup 1 keyup space
# Had the press asked for a reference star, its modal dialog would take
# these keys and the options dialog would not come.
xdotool key ctrl+shift+l
title=$([ "$language" = en ] && echo '^Solve Options — ' || echo '^解算选项 — ')
options=$(wait_window "$title") || fail "no solve options dialog (the Space-drag opened another?)"
[ -z "$(xdotool search --onlyvisible --name '输入标定星体坐标|Reference Star' 2>/dev/null)" ] \
  || fail "the Space-drag asked for a reference star"

step "a position hint in the solve options"
xdotool windowfocus --sync "$options"
# Typing the position asks for it.
xdotool key alt+p ctrl+a
xdotool type --delay 15 "05 35 12 -05 24 00"
xdotool key alt+r ctrl+a
xdotool type --delay 15 "2"
xdotool key Return
wait_gone "$options" || fail "the options dialog did not close"

step "solving (Ctrl+L)"
xdotool windowfocus --sync "$main"
xdotool key ctrl+l
wait_for 900 recovery_has '^WCS: RA0 ' || fail "no solution in the report after 90 s"
no_error_box
grep -q -- '--ra 83\.8[0-9]* --dec -5\.4 --radius 2' "$work/solver-args" \
  || fail "the hint did not reach the solver: $(cat "$work/solver-args")"

step "the solution read after the pointer moved on"
xdotool mousemove $((mx + 200)) $((my + 300)) mousemove $((mx + 260)) $((my + 330))
if [ -n "$screenshot" ]; then
  read -r w h <<<"$(xdotool getwindowgeometry "$main" | awk '/Geometry/ { split($2, s, "x"); print s[1], s[2] }')"
  # The client area, as the README's other screenshots.
  "$helper" shot "$screenshot" "$mx" "$my" "$w" "$h" || fail "no screenshot"
  echo "screenshot: $screenshot"
fi

step "saving"
report=$work/out/report
save_report "$main" "$report"
iconv -f GBK -t UTF-8 "$report" >"$work/report.txt" || fail "the report is not GBK"
sed 's/^/  /' "$work/report.txt"
grep -q '^WCS: RA0 ' "$work/report.txt" || fail "the report has no solution"
if grep -qn '^[[:space:]]*$\| \r\?$' "$work/report.txt"; then
  fail "the report holds a typed space"
fi
echo "1 passed, 0 failed"
exit 0

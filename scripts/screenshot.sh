#!/usr/bin/env bash
# Takes the README's screenshot of the window: the program under Xvfb with
# the sample star field (docs/sample-sky.jpg) at 1:1, the worked example's
# three reference stars typed in, four measurements and the pointer over the
# picture, the window's client area saved as a PNG.
#
#   scripts/screenshot.sh [BUILD_DIR] [zh|en]
#
# zh (the program's own language, under the C locale) writes
# docs/screenshot.png, en (under en_US.UTF-8) docs/screenshot-en.png.
# Builds the program and the end-to-end helper in BUILD_DIR (default build/)
# first. The report's first line names the picture's path: the sample is
# copied into PICTURE_DIR (default /tmp/sidereon) so that it names no
# checkout. Needs Xvfb and xdotool.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
language=${2:-en}
case $language in
  zh) out=$root/docs/screenshot.png locale=C.UTF-8 entry_title='^输入标定星体坐标$' ;;
  en) out=$root/docs/screenshot-en.png locale=en_US.UTF-8 entry_title="^Enter the Reference Star's Coordinates$" ;;
  *) echo "usage: scripts/screenshot.sh [BUILD_DIR] [zh|en]" >&2; exit 2 ;;
esac

cmake --build "$build" --target sidereon e2e_helper || exit 1
app=$build/app/sidereon
helper=$build/tests/e2e/e2e_helper
e2e_name=screenshot
# The end-to-end tests' X server, program start and entry dialog typing.
# shellcheck source=../tests/e2e/e2e_lib.sh
source "$root/tests/e2e/e2e_lib.sh"
require_tools Xvfb xdotool
export XDG_RUNTIME_DIR=$work/runtime

picture_dir=${PICTURE_DIR:-/tmp/sidereon}
mkdir -p "$picture_dir" && cp "$root/docs/sample-sky.jpg" "$picture_dir/" || fail "cannot copy the sample into $picture_dir"
sample=$picture_dir/sample-sky.jpg
# The worked example's reference stars, at the sample's three bright stars.
stars=(100 120 060057 +200919 880 200 055906 +200639 450 720 060007 +194920)
measurements=(500 400 300 600 720 330 200 380)

start_xvfb 1280x1200
E2E_APP_ENV="LC_ALL=$locale LANG=$locale" start_app "$sample"
main=$(wait_window '^sample-sky\.jpg') || fail "the main window did not show"
# The whole picture at 1:1 beside the report: the window at the screen's
# corner, as large as that takes.
xdotool windowmove --sync "$main" 0 0
xdotool windowsize --sync "$main" 1023 1147
sleep 1

"$helper" shot "$work/shot.png" || fail "no screenshot"
answer=$("$helper" stars "$work/shot.png" "${stars[0]}" "${stars[1]}" "${stars[4]}" "${stars[5]}" \
  "${stars[8]}" "${stars[9]}") || fail "cannot look for the stars"
set -- $answer
[ "$1" = at ] || fail "the sample's bright stars are not on the screen ($answer)"
ox=$2 oy=$3

for i in 0 4 8; do
  step "reference star at (${stars[i]}, ${stars[i + 1]})"
  xdotool mousemove $((ox + stars[i])) $((oy + stars[i + 1])) click 1
  dialog=$(wait_window "$entry_title") || fail "no entry dialog"
  enter_coordinates "$dialog" "${stars[i + 2]}" "${stars[i + 3]}"
done
for ((i = 0; i < ${#measurements[@]}; i += 2)); do
  step "measuring (${measurements[i]}, ${measurements[i + 1]})"
  xdotool mousemove $((ox + measurements[i])) $((oy + measurements[i + 1])) click 1
  sleep 0.3
done
# The readout shows a pointed pixel.
xdotool mousemove $((ox + 612)) $((oy + 505))
sleep 1
no_error_box

read -r wx wy <<<"$(window_origin "$main")"
"$helper" shot "$out" "$wx" "$wy" 1023 1147 || fail "cannot save $out"
echo "wrote $out"

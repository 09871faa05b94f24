#!/usr/bin/env bash
# Checks that the English translation is complete: lupdate run over the
# translated sources into a copy of the .ts finds no new, vanished or
# unfinished text.
#
#   check_translation.sh LUPDATE TS SOURCE...
set -euo pipefail
lupdate=$1 ts=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/check.ts"
"$lupdate" -no-obsolete -locations none "$@" -ts "$work/check.ts" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
if grep -n 'type="unfinished"\|type="vanished"\|type="obsolete"' "$work/check.ts"; then
  echo "FAIL: texts without an English translation (run the update_translations target, then translate)"
  exit 1
fi
if ! cmp -s "$ts" "$work/check.ts"; then
  diff "$ts" "$work/check.ts" | head -n 40
  echo "FAIL: the translation file is not up to date with the sources"
  exit 1
fi
echo "translation complete"

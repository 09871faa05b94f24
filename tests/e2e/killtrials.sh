#!/usr/bin/env bash
# kill -9 trials of the recovery copy: the real window (offscreen) measures,
# undoes and takes typing at random, is killed at a random moment, and its
# copy is restored in a fresh window; the restored report must be a state
# shown at most a second before the kill.
#
#   killtrials.sh RECOVERY_TRIAL [TRIALS]     (50 trials unless given)
#
# Prints one line per trial and a summary; exit 1 when any trial lost more.
set -uo pipefail
trial=${1:?usage: killtrials.sh RECOVERY_TRIAL [TRIALS]}
count=${2:-50}
work=$(mktemp -d "${TMPDIR:-/tmp}/sidereon-killtrials.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 LANG=C.UTF-8
passed=0 lost=0 none=0 worst=0 lags=()
for i in $(seq "$count"); do
  dir=$work/$i
  mkdir -p "$dir/tmp" "$dir/config"
  export TMPDIR=$dir/tmp XDG_CONFIG_HOME=$dir/config
  "$trial" drive "$dir/recovery" "$dir/log" "$i" >/dev/null 2>&1 &
  pid=$!
  # Between 1.5 and 6 s: the calibration and then any number of steps.
  sleep "$(awk -v s="$RANDOM" 'BEGIN { srand(s); printf "%.3f", 1.5 + 4.5 * rand() }')"
  kill_ms=$(date +%s%3N)
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  answer=$("$trial" check "$dir/recovery" "$dir/log" "$kill_ms" 2>/dev/null)
  steps=$(wc -l <"$dir/log")
  echo "trial $i: $steps states shown, $answer"
  case $answer in
    "ok none"*) none=$((none + 1)); passed=$((passed + 1)) ;;
    ok*) passed=$((passed + 1)); lag=${answer#ok }; lags+=("$lag"); [ "$lag" -gt "$worst" ] && worst=$lag ;;
    *) lost=$((lost + 1)) ;;
  esac
  rm -rf "$dir"
done
unset TMPDIR
median=$(printf '%s\n' "${lags[@]:-0}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "$count trials: $passed restored within a second ($none killed before any copy was due), $lost lost more;" \
  "changes missing from the copy had been shown for at most $worst ms (median $median ms)"
[ "$lost" -eq 0 ]

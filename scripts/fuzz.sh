#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UBSan, and
# runs each for a bounded time on a copy of its seed corpus (the repository
# is left as it is). Fails if any target finds a crash, a leak, a hang or
# undefined behaviour; the reproducer is kept under BUILD_DIR/fuzz-artifacts.
#
#   scripts/fuzz.sh [BUILD_DIR] [TARGET...]
#   FUZZ_SECONDS   time per target (default 90)
#   FUZZ_TIMEOUT   seconds one input may run before it counts as a hang
#                  (default 10; a niced campaign on a busy machine needs more)
#   FUZZ_SEED      libFuzzer's random seed (default 1): the same seed walks the
#                  same inputs, so a run that passed here passes again in CI
#   CC, CXX        compilers (default clang, clang++)
#   FUZZ_CORPUS_OUT  keep each target's grown corpus in this folder
#                  (DIR/NAME, started from the seeds; a later run goes on
#                  from it), for long campaigns; unset: a throwaway copy
#   SIDEREON_FUZZ_LIBS  prefix left by scripts/fuzz-libs.sh: link the targets
#                  against those instrumented cfitsio, libpng, libtiff and
#                  wcslib instead of Debian's (unset: Debian's, as in CI)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
shift || true
seconds=${FUZZ_SECONDS:-90}
case $seconds in ''|*[!0-9]*) echo "FUZZ_SECONDS must be a whole number" >&2; exit 2 ;; esac

export CC=${CC:-clang} CXX=${CXX:-clang++}
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja \
  -DSIDEREON_BUILD_FUZZERS=ON -DSIDEREON_BUILD_TESTS=OFF -DSIDEREON_BUILD_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIDEREON_FUZZ_LIBS="${SIDEREON_FUZZ_LIBS:-}" >"$build/fuzz-configure.log" 2>&1 \
  || { cat "$build/fuzz-configure.log"; exit 1; }
cmake --build "$build" --target fuzzers -j"${FUZZ_JOBS:-2}"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x -printf '%f\n' | sed 's/^fuzz_//' | sort)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=0
summary=()
for name in "${targets[@]}"; do
  exe=$build/fuzz/fuzz_$name
  if [ ! -x "$exe" ]; then
    echo "fuzz_$name was not built" >&2
    failed=1
    summary+=("$(printf '%-14s %s' "$name" 'NOT BUILT')")
    continue
  fi
  corpus=${FUZZ_CORPUS_OUT:-$work}/$name
  if [ ! -d "$corpus" ]; then
    mkdir -p "$corpus"
    if [ -d "$root/fuzz/corpus/$name" ]; then
      cp -r "$root/fuzz/corpus/$name/." "$corpus/"
    fi
  fi
  log=$build/fuzz-$name.log
  echo "== fuzz_$name: ${seconds} s on $(find "$corpus" -type f | wc -l) seeds"
  status=0
  # -timeout: one input that runs 10 s is a hang. The outer timeout is a
  # last resort should libFuzzer itself not stop.
  timeout --kill-after=10 $((seconds + 120)) "$exe" \
    -max_total_time="$seconds" -seed="${FUZZ_SEED:-1}" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$corpus" >"$log" 2>&1 || status=$?
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n1 || true)
  execs=$(grep -E '^stat::number_of_executed_units:' "$log" | awk '{print $2}' | tail -n1 || true)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$done_line")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$done_line")
  if [ -z "$done_line" ]; then
    # No DONE line after a crash: take the last progress line.
    last=$(grep -E '^#[0-9]+' "$log" | grep -E ' cov: ' | tail -n1 || true)
    cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
    ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  fi
  corp=$(find "$corpus" -type f | wc -l)
  if [ $status -ne 0 ]; then
    failed=1
    echo "!! fuzz_$name failed (exit $status); log: $log" >&2
    grep -E 'ERROR: |runtime error|SUMMARY|Test unit written|deadly signal|timeout' "$log" | head -n 20 >&2 || true
    summary+=("$(printf '%-14s FAILED  execs=%s cov=%s ft=%s  log=%s' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$log")")
  else
    summary+=("$(printf '%-14s ok      execs=%s cov=%s ft=%s corpus=%s' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$corp")")
  fi
done

echo
echo "== fuzz summary (${seconds} s per target)"
printf '%s\n' "${summary[@]}"
exit $failed

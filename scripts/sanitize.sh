#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UBSan (any undefined
# behaviour is fatal) and runs every test.
#
#   scripts/sanitize.sh [BUILD_DIR]
#   CC, CXX          compilers (default: cmake's choice, g++ here)
#   SANITIZE_JOBS    parallel build jobs (default: number of cores)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-sanitize}
jobs=${SANITIZE_JOBS:-$(nproc)}

# Qt, fontconfig and friends keep caches until exit that LeakSanitizer would
# call leaks; the list names those libraries only. No strict_string_checks:
# Qt's X11 backend hands strndup bounded strings without a final NUL.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# -O1 -g1: the optimisation level the sanitizers are made for, and line
# tables enough for their stack traces; a third less compile time than
# -O2 -g. The benchmarks are not run here, so they are not built.
cmake -S "$root" -B "$build" -G Ninja -DSIDEREON_SANITIZE=ON -DSIDEREON_BUILD_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600

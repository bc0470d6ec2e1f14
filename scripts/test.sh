#!/usr/bin/env bash
# Builds the sanitizer configuration and runs the whole test suite headless.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build="$top/build/asan"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON -DORVEX_BENCH=ON >/dev/null
cmake --build "$build"
# LP_NUM_THREADS=0: the software GL driver draws on the calling thread (see
# orvex_test in cmake/Orvex.cmake).
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# One entry more than cores: the program runs wait for real time here and there
# (sound, the 60 Hz pacing of scripted input), and another entry uses the core.
ctest --test-dir "$build" --output-on-failure -j "$(( $(nproc) + 1 ))" --timeout 300

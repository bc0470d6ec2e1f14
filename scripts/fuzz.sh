#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer and runs each for a while.
# Not part of the test command.
#   FUZZ_SECONDS  how long each target runs (default 60)
#   FUZZ_ONLY     the targets to run, an extended regular expression over
#                 their names (default: all)
#   FUZZ_FLAGS    more libFuzzer options, e.g. "-fork=2 -ignore_crashes=1"
#                 to go on after a finding on two cores
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  apt-get install -y -qq clang libclang-rt-14-dev >/dev/null
fi
build="$top/build/fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEX_SANITIZE=ON -DORVEX_LIBFUZZER=ON -DORVEX_TESTS=OFF >/dev/null
cmake --build "$build"
for target in $(find "$build/fuzz" -maxdepth 2 -type f -executable -name 'fuzz_*' | sort); do
  basename "$target" | grep -Eqx "${FUZZ_ONLY:-.*}" || continue
  echo "== $(basename "$target")"
  corpus="$build/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  # New inputs go to the first folder; the target's seed files, if it has
  # any, are read from the second.
  seeds=()
  if [ -d "$target.seeds" ]; then seeds=("$target.seeds"); fi
  # FUZZ_FLAGS splits into its options.
  "$target" -max_total_time="${FUZZ_SECONDS:-60}" ${FUZZ_FLAGS:-} "$corpus" "${seeds[@]}"
done

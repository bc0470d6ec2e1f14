#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer and runs each for a while
# (FUZZ_SECONDS, default 60). Not part of the test command.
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
  echo "== $(basename "$target")"
  corpus="$build/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  # New inputs go to the first folder; the target's seed files, if it has
  # any, are read from the second.
  seeds=()
  if [ -d "$target.seeds" ]; then seeds=("$target.seeds"); fi
  "$target" -max_total_time="${FUZZ_SECONDS:-60}" "$corpus" "${seeds[@]}"
done

#!/usr/bin/env bash
# Builds the benchmarks and runs them, each printing its figures beside its
# anchor's (bench/README.md).
#   scripts/bench.sh [build type] [benchmark ...]
# The build type defaults to Release (RelWithDebInfo is the project's
# default); each type builds in build/bench-<type>. Without names every
# benchmark runs; a name is a program's (bench_render, bench_d3d9, ...).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
type=${1:-Release}
shift || true
"$top/scripts/install-deps.sh"
build="$top/build/bench-$(echo "$type" | tr '[:upper:]' '[:lower:]')"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DORVEX_BENCH=ON -DORVEX_TESTS=OFF >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$build" --target "$@"
  programs=()
  for name in "$@"; do programs+=("$(find "$build/bench" -type f -executable -name "$name")"); done
else
  cmake --build "$build"
  mapfile -t programs < <(find "$build/bench" -type f -executable -name 'bench_*' | sort)
fi
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
echo "build type $type; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for b in "${programs[@]}"; do
  echo "== $(basename "$b")"
  "$b"
done

#!/usr/bin/env bash
# Walks the script API of the real program for as long as asked: seed after
# seed, the sample played headless in the sanitizer build with the random
# walker of tests/game/core/sample_walk_test.cpp, from the frame's root step
# and from inside the notifications the engine sends to scripts. Not part of
# the test command (which runs the test's default seeds).
#   WALK_SECONDS     how long to walk (default 600); a run started in time ends
#   WALK_JOBS        walks at once (default 2)
#   WALK_FRAMES      frames of each run (default 1200)
#   WALK_CALLS       calls a frame (default 3)
#   WALK_FIRST_SEED  the first seed (default: from the clock); job j walks
#                    the seeds first + j, first + j + WALK_JOBS, ...
#   WALK_EXCLUDE     functions or paths left alone, separated by commas
#   WALK_ALL=1       walks the known faults too (see kKnownFaults)
#   WALK_SWEEP=<n>   first sweeps every function with the extremes of a
#                    number in n places (1 to 3), its output in sweep.txt
# Each seed's output is kept in build/asan/walk/seed-<n>.txt, the log and the
# error output of a failed run as failed/seed-<n>.log and .err; a failure
# replays with ORVEX_WALK_SEEDS=<n> and the same frames and calls. At the end
# the first frames of each failure's sanitizer stack are listed, then the
# notifications of each kind that the seeds reached and walked from.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build="$top/build/asan"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON -DORVEX_BENCH=ON >/dev/null
cmake --build "$build" --target test_game_sample_walk
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ORVEX_WALK_FRAMES="${WALK_FRAMES:-1200}" ORVEX_WALK_CALLS="${WALK_CALLS:-3}"
export ORVEX_WALK_EXCLUDE="${WALK_EXCLUDE:-}" ORVEX_WALK_ALL="${WALK_ALL:-0}"
out="$build/walk"
mkdir -p "$out/failed"
export ORVEX_WALK_KEEP="$out/failed"
program=$(find "$build/tests" -name test_game_sample_walk -type f -executable | head -n 1)
jobs="${WALK_JOBS:-2}"
first="${WALK_FIRST_SEED:-$(( $(date +%s) % 1000000 * 100 ))}"
end=$(( $(date +%s) + ${WALK_SECONDS:-600} ))
walk() {
  local seed=$1
  while [ "$(date +%s)" -lt "$end" ]; do
    if ORVEX_WALK_SEEDS=$seed "$program" --gtest_filter='*RandomCalls*' >"$out/seed-$seed.txt" 2>&1; then
      echo "$seed" >>"$out/clean.txt"
    else
      echo "$seed" >>"$out/failures.txt"
      echo "seed $seed failed: $out/seed-$seed.txt"
    fi
    seed=$(( seed + jobs ))
  done
}
swept=0
if [ -n "${WALK_SWEEP:-}" ]; then
  if ORVEX_SWEEP_PLACES="$WALK_SWEEP" "$program" --gtest_filter='*ExtremeNumbers*' >"$out/sweep.txt" 2>&1; then
    echo "sweep: clean in $WALK_SWEEP places"
  else
    echo "sweep failed: $out/sweep.txt"
    swept=1
  fi
fi
: >"$out/clean.txt"
: >"$out/failures.txt"
for (( j = 0; j < jobs; ++j )); do walk $(( first + j )) & done
wait
clean=$(wc -l <"$out/clean.txt")
failed=$(wc -l <"$out/failures.txt")
while read -r seed; do
  err="$out/failed/seed-$seed.err"
  [ -e "$err" ] || continue
  echo "seed $seed: $(grep -m1 -o 'ERROR: [A-Za-z]*Sanitizer: [a-z-]*\|runtime error: .*' "$err" || echo 'no sanitizer report')"
  grep -m4 -E '^ +#[0-3] ' "$err" | sed 's/^/  /' || true
done <"$out/failures.txt"
# The notifications reached and walked from, by kind, summed over the
# seeds of this run (each seed's last count).
cat "$out/clean.txt" "$out/failures.txt" | while read -r seed; do
  grep -a -m1 'Walker: notifications' "$out/seed-$seed.txt" || true
done | tr -d '\r' | sed 's/.*Walker: notifications f[0-9]*: //' | tr ',' '\n' |
  awk 'NF >= 2 { split($NF, n, "/"); $NF = ""; sub(/ +$/, ""); sub(/^ +/, ""); reached[$0] += n[1]; walked[$0] += n[2] }
       END { printf "%-32s %9s %9s\n", "notification", "reached", "walked from"
             for (kind in reached) printf "%-32s %9d %9d\n", kind, reached[kind], walked[kind] | "sort -k1,1" }'
echo "walk: $clean seeds clean ($(( clean * ORVEX_WALK_FRAMES )) frames), $failed failed"
[ "$failed" -eq 0 ] && [ "$swept" -eq 0 ]

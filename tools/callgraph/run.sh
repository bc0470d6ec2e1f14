#!/usr/bin/env bash
# Makes tools/callgraph/script_paths.txt: every function of the engine and the
# game that can run a script, and the calls between them (see README.md).
# Installs libclang's Python bindings and clang when they are missing,
# configures build/callgraph (compile commands only, nothing is built) and
# parses every unit of engine/, game/, platform/ and app/. Units unchanged
# since the last run are read from build/callgraph's cache.
# CALLGRAPH_JOBS (default 3) parsers run at once.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
python=/usr/bin/python3
if ! "$python" -c 'import clang.cindex' 2>/dev/null || ! command -v clang++ >/dev/null; then
  apt-get install -y -qq python3-clang-14 libclang-14-dev clang >/dev/null
fi
build="$top/build/callgraph"
# Every file its own unit, as the compiler sees it without the batches.
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DORVEX_TESTS=OFF -DORVEX_UNITY_LIBRARIES=OFF \
  -DCCACHE_PROGRAM=CCACHE_PROGRAM-NOTFOUND >/dev/null
exec "$python" "$top/tools/callgraph/callgraph.py" --build "$build" --repo "$top" \
  --hand "$top/tools/callgraph/hand_edges.txt" --lasting "$top/tools/callgraph/lasting.txt" --verdicts "$top/tools/callgraph/verdicts" --out "$top/tools/callgraph/script_paths.txt" \
  --jobs "${CALLGRAPH_JOBS:-3}" "$@"

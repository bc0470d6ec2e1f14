#!/usr/bin/env bash
# Builds the program and runs it on the bundled sample data.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEX_TESTS=OFF >/dev/null
cmake --build "$top/build/release" --target orvex
# The program looks for config.ini and its data beside itself unless ORVEX_HOME says otherwise.
export ORVEX_HOME="${ORVEX_HOME:-$top/samples}"
exec "$top/build/release/app/orvex" "$@"

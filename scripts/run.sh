#!/usr/bin/env bash
# Builds the program and the bundled sample's data, and runs the program on
# the sample (any arguments are passed on).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target orvex orvex_sample
# The program reads config.ini beside itself unless ORVEX_HOME names another
# folder: the sample is laid out as an installation, its program folder
# Bin/Release beside its data root Datas and its players' folder Users.
export ORVEX_HOME="${ORVEX_HOME:-$build/sample/Bin/Release}"
exec "$build/app/orvex" "$@"

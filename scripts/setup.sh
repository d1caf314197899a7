#!/usr/bin/env bash
# Installs what is missing, builds the library, and runs the example.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release ${ZT_CMAKE_ARGS:-}
cmake --build "$top/build" -j "$jobs"
"$top/build/examples/example"
"$top/build/examples/ping_example"

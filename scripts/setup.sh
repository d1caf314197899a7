#!/usr/bin/env bash
# Installs what is missing, builds the library and the Python 2.7 module, and
# runs the examples.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
source "$top/scripts/python2-args.sh"
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release "${python2_args[@]}" ${ZT_CMAKE_ARGS:-}
cmake --build "$top/build" -j "$jobs"
"$top/build/examples/example"
"$top/build/examples/ping_example"
if [ -n "${python2_prefix:-}" ]; then
  PYTHONPATH="$top/build/python" "$python2_prefix/bin/python2.7" -c \
    'import _zt; print "_zt: %d methods, ZT_TIME_EPOCH_OFFSET %d" % (len([n for n in dir(_zt) if callable(getattr(_zt, n))]), _zt.ZT_TIME_EPOCH_OFFSET)'
fi

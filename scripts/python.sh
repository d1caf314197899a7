#!/usr/bin/env bash
# Runs the Python 2.7 that the set-up and test scripts build the module for,
# found the same way (find-python2.sh), with the built module on its path:
# build/python, or $ZT_BUILD_DIR/python (ZT_BUILD_DIR=build-test for the test
# build; a sanitized build's runtimes are then preloaded). The arguments go to the
# interpreter as they are.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if ! prefix=$("$top/scripts/find-python2.sh"); then
  echo "no Python 2.7 with its headers was found (no working python2.7 on PATH and no" \
       "'pyenv prefix 2.7.18')" >&2
  exit 1
fi
build=${ZT_BUILD_DIR:-$top/build}
if ! modules=$(cd "$build/python" 2>/dev/null && pwd); then
  echo "$build/python does not exist: build the module first (scripts/setup.sh or scripts/test.sh)" >&2
  exit 1
fi
export PYTHONPATH="$modules${PYTHONPATH:+:$PYTHONPATH}"
cache="$build/CMakeCache.txt"
preload=$(sed -n 's/^ZT_SANITIZER_PRELOAD:INTERNAL=//p' "$cache" 2>/dev/null || true)
if [ -n "$preload" ]; then
  # As for the tests: the interpreter is not built with the sanitizers, so
  # their runtimes go in first, and its own allocations are not ours.
  export LD_PRELOAD="$preload${LD_PRELOAD:+:$LD_PRELOAD}" ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
fi
exec "$prefix/bin/python2.7" "$@"

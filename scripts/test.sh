#!/usr/bin/env bash
# Runs the test suite on three builds, each in a folder of its own, the Python
# module's tests included:
#   build-test       AddressSanitizer and UndefinedBehaviorSanitizer, every block
#                    from the heap: the whole suite;
#   build-test-rel   Release as users build it (the small-block pool, lists read
#                    on several threads, huge pages): the whole suite, each test
#                    program checking the pool's books at its end;
#   build-test-tsan  ThreadSanitizer with the pool: the tests that run threads
#                    (label "threads"), built alone.
# The fuzz targets replay their corpora as tests in the first two. A warning
# fails a build. Every leg runs; the run fails when one of them does. Each
# says what its build and its tests took, on the clock and in CPU time.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" || exit 1
source "$top/scripts/python2-args.sh"
source "$top/scripts/build-jobs.sh"
jobs=$(build_jobs)
test_jobs=$(test_jobs)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}

# timed WHAT COMMAND...: runs the command and says how long it took.
timed() {
  local TIMEFORMAT="  $1: %0R s on the clock, %0U s user and %0S s system CPU"
  shift
  time "$@"
}

# What the tests of a leg run under (none unless set before the leg).
runner=()

# leg NAME FOLDER TARGET CTEST-OPTIONS CMAKE-OPTIONS...
leg() {
  local name=$1 build=$2 target=$3 select=$4
  shift 4
  echo "=== $name: $build"
  cmake -S "$top" -B "$build" "$@" -DZT_WERROR=ON "${python2_args[@]}" ${ZT_CMAKE_ARGS:-} || return 1
  timed "$name build" cmake --build "$build" -j "$jobs" ${target:+--target "$target"} || return 1
  # shellcheck disable=SC2086
  (cd "$build" && timed "$name tests" "${runner[@]}" ctest --output-on-failure -j "$test_jobs" --timeout 600 $select)
}

failed=()
leg sanitized "$top/build-test" "" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_SANITIZE=ON || failed+=(sanitized)
leg Release "$top/build-test-rel" "" "" -DCMAKE_BUILD_TYPE=Release || failed+=(Release)
# GCC's ThreadSanitizer cannot lay out its shadow memory where the kernel
# randomises more than 28 bits of mapping addresses; without randomisation
# it always can.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  runner=(setarch "$(uname -m)" -R)
fi
leg threads "$top/build-test-tsan" zt_thread_tests "-L threads" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZT_SANITIZE=thread || failed+=(threads)
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "all three legs passed"

#!/usr/bin/env bash
# Installs what is missing, builds the library and the Python 2.7 module, and
# runs the examples: the offline tour, one exchange with a loopback daemon, and
# a C++ and a Python client session with the scripted loopback supervisor.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
source "$top/scripts/python2-args.sh"
source "$top/scripts/build-jobs.sh"
jobs=$(build_jobs)
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release "${python2_args[@]}" ${ZT_CMAKE_ARGS:-}
cmake --build "$top/build" -j "$jobs"
"$top/build/examples/example"
"$top/build/examples/ping_example"

# Runs a command while the scripted peer answers as the supervisor on a loopback
# port, with scratch folders and a zt.conf naming the peer, so nothing of this
# machine's set-up is read. The peer ends when the command does (its input
# closes), after 30 seconds at the latest.
with_peer() {
  local scratch port status=0
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/zt-session.XXXXXX")
  mkdir -m 700 "$scratch/conf" "$scratch/data" "$scratch/system" "$scratch/run" "$scratch/home"
  coproc peer { exec "$top/build/tests/zt_scripted_peer" --lifetime 30 --exit-on-eof \
    "$top/examples/session/peer.script"; }
  # Kept at once: bash forgets a coprocess that has ended.
  local pid=$peer_PID out_fd=${peer[0]} in_fd=${peer[1]}
  read -r port <&"$out_fd" || port=""
  if [ -n "$port" ]; then
    echo "supervisor_host = 127.0.0.1:$port" >"$scratch/conf/zt.conf"
    (
      unset ZT_SUPERVISOR ZT_DOMAIN ZT_DIR ZTPATH ZTJOBID ZTPGRPID ZTSUBID
      export ZT_TEST_CONFIG_DIR="$scratch/conf" ZT_TEST_DATA_DIR="$scratch/data" \
        ZT_TEST_SYSTEM_DIR="$scratch/system" XDG_RUNTIME_DIR="$scratch/run" HOME="$scratch/home"
      "$@"
    ) || status=$?
  else
    echo "the scripted peer did not start" >&2
    status=1
  fi
  exec {in_fd}>&- || true
  wait "$pid" || true
  rm -rf "$scratch"
  return "$status"
}

if [ -x "$top/build/tests/zt_scripted_peer" ]; then
  with_peer "$top/build/examples/client_session"
else
  echo "WARNING: the tests are not built (ZT_BUILD_TESTS=OFF), so the client sessions with the scripted" \
       "peer do not run." >&2
fi
if [ -n "${python2_prefix:-}" ]; then
  PYTHONPATH="$top/build/python" "$python2_prefix/bin/python2.7" -c \
    'import _zt; print "_zt: %d methods, ZT_TIME_EPOCH_OFFSET %d" % (len([n for n in dir(_zt) if callable(getattr(_zt, n))]), _zt.ZT_TIME_EPOCH_OFFSET)'
  if [ -x "$top/build/tests/zt_scripted_peer" ]; then
    with_peer env PYTHONPATH="$top/build/python" "$python2_prefix/bin/python2.7" "$top/examples/session.py"
  fi
fi

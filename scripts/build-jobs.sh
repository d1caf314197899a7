# Sourced by the build scripts: how many compilers to run at once. One per
# core, but no more than one per GiB of memory available, since a sanitized
# test source takes most of a GiB to compile. ZT_BUILD_JOBS overrides (for the
# tests run at once as well).
build_jobs() {
  if [ -n "${ZT_BUILD_JOBS:-}" ]; then echo "$ZT_BUILD_JOBS"; return; fi
  local cores mem
  cores=$(nproc 2>/dev/null || echo 4)
  mem=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo 2>/dev/null || echo "$cores")
  [ -n "$mem" ] || mem=$cores
  [ "$mem" -ge 1 ] || mem=1
  if [ "$mem" -lt "$cores" ]; then echo "$mem"; else echo "$cores"; fi
}

# How many tests to run at once: one per core, or ZT_BUILD_JOBS.
test_jobs() {
  if [ -n "${ZT_BUILD_JOBS:-}" ]; then echo "$ZT_BUILD_JOBS"; return; fi
  nproc 2>/dev/null || echo 4
}

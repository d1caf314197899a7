#!/usr/bin/env bash
# Prints the prefix of a Python 2.7 installation with its headers: the one of
# a python2.7 on PATH that runs, else pyenv's 2.7.18. Exits 1 when neither
# exists (Debian has no Python 2 package).
set -uo pipefail
has_headers() { [ -n "$1" ] && [ -f "$1/include/python2.7/Python.h" ] && [ -x "$1/bin/python2.7" ]; }
if command -v python2.7 >/dev/null 2>&1; then
  # A pyenv shim is on PATH even when 2.7 is not the selected version: it must run.
  prefix=$(python2.7 -c 'import sys; sys.stdout.write(sys.prefix)' 2>/dev/null) || prefix=""
  if has_headers "$prefix"; then echo "$prefix"; exit 0; fi
fi
# pyenv itself may be off PATH in a non-interactive shell: its own default home then.
pyenv_cmd=$(command -v pyenv 2>/dev/null || echo "${PYENV_ROOT:-$HOME/.pyenv}/bin/pyenv")
if [ -x "$pyenv_cmd" ]; then
  prefix=$("$pyenv_cmd" prefix 2.7.18 2>/dev/null) || prefix=""
  if has_headers "$prefix"; then echo "$prefix"; exit 0; fi
fi
exit 1

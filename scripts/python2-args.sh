# Sourced by the set-up and test scripts: sets python2_args to the CMake
# settings of the Python 2.7 module, and says so when there is no Python 2.7.
python2_args=()
if python2_prefix=$("$top/scripts/find-python2.sh"); then
  python2_args=(-DZT_BUILD_PYTHON=ON "-DZT_PYTHON2_PREFIX=$python2_prefix")
else
  echo "WARNING: no Python 2.7 with its headers was found (no working python2.7 on PATH and no" \
       "'pyenv prefix 2.7.18'); Debian has no Python 2 package. The module _zt and its tests are" \
       "not built." >&2
  python2_args=(-DZT_BUILD_PYTHON=OFF)
fi

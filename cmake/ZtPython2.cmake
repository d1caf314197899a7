# Finds a Python 2.7 installation with its headers: ZT_PYTHON2_PREFIX when
# set, else what scripts/find-python2.sh finds. Sets ZT_PYTHON2_FOUND,
# ZT_PYTHON2_INCLUDE_DIR, ZT_PYTHON2_EXECUTABLE, and ZT_PYTHON2_LIBRARY with
# ZT_PYTHON2_LIBRARY_DIR for programs that embed an interpreter.
set(ZT_PYTHON2_FOUND OFF)
set(_zt_py2_prefix "${ZT_PYTHON2_PREFIX}")
if(NOT _zt_py2_prefix)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/find-python2.sh
                  OUTPUT_VARIABLE _zt_py2_prefix OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(_zt_py2_prefix AND EXISTS "${_zt_py2_prefix}/include/python2.7/Python.h"
   AND EXISTS "${_zt_py2_prefix}/bin/python2.7")
  set(ZT_PYTHON2_FOUND ON)
  set(ZT_PYTHON2_INCLUDE_DIR "${_zt_py2_prefix}/include/python2.7")
  set(ZT_PYTHON2_EXECUTABLE "${_zt_py2_prefix}/bin/python2.7")
  set(ZT_PYTHON2_LIBRARY_DIR "${_zt_py2_prefix}/lib")
  find_library(ZT_PYTHON2_LIBRARY NAMES python2.7 PATHS "${ZT_PYTHON2_LIBRARY_DIR}" NO_DEFAULT_PATH)
  message(STATUS "Python 2.7: ${_zt_py2_prefix}")
else()
  message(STATUS "Python 2.7 with headers not found (set ZT_PYTHON2_PREFIX): the module is not built")
endif()

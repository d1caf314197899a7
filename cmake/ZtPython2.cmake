# Finds a Python 2.7 installation with its headers. Sets ZT_PYTHON2_FOUND,
# ZT_PYTHON2_INCLUDE_DIR and ZT_PYTHON2_EXECUTABLE.
set(ZT_PYTHON2_FOUND OFF)
set(_zt_py2_prefix "${ZT_PYTHON2_PREFIX}")
if(NOT _zt_py2_prefix)
  find_program(_zt_py2_exe python2.7)
  if(_zt_py2_exe)
    # A pyenv shim exists even when 2.7 is not the selected version: it must run.
    execute_process(COMMAND ${_zt_py2_exe} -c "import sys; sys.stdout.write(sys.prefix)"
                    OUTPUT_VARIABLE _zt_py2_out RESULT_VARIABLE _zt_py2_rc ERROR_QUIET)
    if(_zt_py2_rc EQUAL 0)
      set(_zt_py2_prefix "${_zt_py2_out}")
    endif()
  endif()
  unset(_zt_py2_exe CACHE)
endif()
if(NOT _zt_py2_prefix)
  find_program(_zt_pyenv pyenv)
  if(_zt_pyenv)
    execute_process(COMMAND ${_zt_pyenv} prefix 2.7.18
                    OUTPUT_VARIABLE _zt_py2_out RESULT_VARIABLE _zt_py2_rc
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_zt_py2_rc EQUAL 0)
      set(_zt_py2_prefix "${_zt_py2_out}")
    endif()
  endif()
  unset(_zt_pyenv CACHE)
endif()
if(_zt_py2_prefix AND EXISTS "${_zt_py2_prefix}/include/python2.7/Python.h"
   AND EXISTS "${_zt_py2_prefix}/bin/python2.7")
  set(ZT_PYTHON2_FOUND ON)
  set(ZT_PYTHON2_INCLUDE_DIR "${_zt_py2_prefix}/include/python2.7")
  set(ZT_PYTHON2_EXECUTABLE "${_zt_py2_prefix}/bin/python2.7")
  set(ZT_PYTHON2_LIBRARY_DIR "${_zt_py2_prefix}/lib")
  message(STATUS "Python 2.7: ${_zt_py2_prefix}")
else()
  message(STATUS "Python 2.7 with headers not found (set ZT_PYTHON2_PREFIX): the module is not built")
endif()

# Whether this machine can run the Windows suite: wine runs Tarnwick.exe as a 32-bit x86 process,
# and some kernels refuse every such program ("Exec format error") although their configuration
# claims support for them. So one 32-bit program is run, the 32-bit dynamic loader that wine32
# brings, once, when the build tree is configured. Sets TARNWICK_RUNS_32BIT, TARNWICK_32BIT_FINDING
# (one line saying what was found) and, where they cannot run, TARNWICK_NO_32BIT_REASON. TARNWICK_ASSUME_NO_32BIT=1 in the
# environment gives the "cannot" answer on any machine, to try that path where 32-bit programs run.
set(loader /lib/ld-linux.so.2)
if("$ENV{TARNWICK_ASSUME_NO_32BIT}" STREQUAL "1")
  set(TARNWICK_RUNS_32BIT FALSE)
  set(why "TARNWICK_ASSUME_NO_32BIT=1 says so")
elseif(NOT EXISTS ${loader})
  set(TARNWICK_RUNS_32BIT FALSE)
  set(why "${loader} is missing (the package wine32 brings it)")
else()
  execute_process(COMMAND ${loader} --version RESULT_VARIABLE result OUTPUT_QUIET
                  ERROR_VARIABLE error ERROR_STRIP_TRAILING_WHITESPACE)
  if(result EQUAL 0)
    set(TARNWICK_RUNS_32BIT TRUE)
  else()
    set(TARNWICK_RUNS_32BIT FALSE)
    string(REGEX REPLACE "\n.*" "" error "${error}")
    set(why "${loader} --version: ${result}")
    if(error)
      string(APPEND why ", ${error}")
    endif()
  endif()
endif()
if(TARNWICK_RUNS_32BIT)
  set(TARNWICK_32BIT_FINDING "this machine runs 32-bit x86 programs: the Windows tests run under wine")
else()
  set(TARNWICK_NO_32BIT_REASON "this machine cannot run 32-bit x86 programs (${why})")
  set(TARNWICK_32BIT_FINDING "${TARNWICK_NO_32BIT_REASON}: the Windows tests that need wine are skipped")
endif()
message(STATUS "Windows suite: ${TARNWICK_32BIT_FINDING}")

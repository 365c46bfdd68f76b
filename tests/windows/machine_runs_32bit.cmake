# How this machine runs the Windows suite: wine runs Tarnwick.exe as a 32-bit x86 process, and some
# kernels refuse every such program ("Exec format error") although their configuration claims
# support for them. So one 32-bit program is run, the 32-bit dynamic loader that wine32 brings,
# once, when the build tree is configured; where it is refused, it is run again through
# user-mode emulation (emulation/run_emulated.sh). Sets TARNWICK_RUNS_32BIT (they run natively),
# TARNWICK_EMULATES_32BIT (qemu-i386 runs them), TARNWICK_32BIT_FINDING (one line saying what was
# found) and, where neither works, TARNWICK_NO_32BIT_REASON. In the environment,
# TARNWICK_ASSUME_NO_32BIT=1 gives the "cannot" answer for native runs and TARNWICK_NO_EMULATION=1
# for emulated ones, on any machine, to try those paths where 32-bit programs run.
set(loader /lib/ld-linux.so.2)
set(TARNWICK_RUNS_32BIT FALSE)
set(TARNWICK_EMULATES_32BIT FALSE)

# Runs the loader through the given launcher (none for a native run); sets ok and, if not ok, why.
function(tarnwick_try_32bit_loader)
  execute_process(COMMAND ${ARGN} ${loader} --version RESULT_VARIABLE result OUTPUT_QUIET
                  ERROR_VARIABLE error ERROR_STRIP_TRAILING_WHITESPACE)
  if(result EQUAL 0)
    set(ok TRUE PARENT_SCOPE)
    return()
  endif()
  set(ok FALSE PARENT_SCOPE)
  string(REGEX REPLACE "\n.*" "" error "${error}")
  set(why "${loader} --version: ${result}")
  if(error)
    string(APPEND why ", ${error}")
  endif()
  set(why "${why}" PARENT_SCOPE)
endfunction()

if("$ENV{TARNWICK_ASSUME_NO_32BIT}" STREQUAL "1")
  set(native_why "TARNWICK_ASSUME_NO_32BIT=1 says so")
elseif(NOT EXISTS ${loader})
  set(native_why "${loader} is missing (the package wine32 brings it)")
else()
  tarnwick_try_32bit_loader()
  set(TARNWICK_RUNS_32BIT ${ok})
  set(native_why "${why}")
endif()

# Emulation needs qemu-i386, and wine's 64-bit server: the 32-bit one does not survive it.
if(NOT TARNWICK_RUNS_32BIT)
  find_program(TARNWICK_QEMU_I386 qemu-i386)
  if("$ENV{TARNWICK_NO_EMULATION}" STREQUAL "1")
    set(emulation_why "TARNWICK_NO_EMULATION=1 says so")
  elseif(NOT TARNWICK_QEMU_I386)
    set(emulation_why "qemu-i386 is missing (the package qemu-user brings it)")
  elseif(NOT EXISTS /usr/lib/wine/wineserver64)
    set(emulation_why "wine's 64-bit server is missing (the package wine64 brings it)")
  elseif(CMAKE_CURRENT_BINARY_DIR MATCHES "[ :,]")
    # The preload's path travels in QEMU_SET_ENV and LD_PRELOAD, which split at these.
    set(emulation_why "the build folder's path holds a space, colon or comma")
  else()
    tarnwick_try_32bit_loader(sh ${CMAKE_CURRENT_LIST_DIR}/emulation/run_emulated.sh -)
    set(TARNWICK_EMULATES_32BIT ${ok})
    set(emulation_why "${why}")
  endif()
endif()

set(cannot "this machine cannot run 32-bit x86 programs (${native_why})")
if(TARNWICK_RUNS_32BIT)
  set(TARNWICK_32BIT_FINDING "this machine runs 32-bit x86 programs: the Windows tests run under wine")
elseif(TARNWICK_EMULATES_32BIT)
  set(TARNWICK_32BIT_FINDING
      "${cannot}: the Windows tests run under wine, each 32-bit program emulated by qemu-i386")
else()
  set(TARNWICK_NO_32BIT_REASON "${cannot} nor emulate them (${emulation_why})")
  set(TARNWICK_32BIT_FINDING "${TARNWICK_NO_32BIT_REASON}: the Windows tests that need wine are skipped")
endif()
message(STATUS "Windows suite: ${TARNWICK_32BIT_FINDING}")

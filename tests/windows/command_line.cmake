# Tarnwick.exe under wine answers its command line as the native tool does: the same standard
# output and standard error (once "\r\n" is normalised) and the same exit status for the help, the
# version, the usage line and unknown options; its arguments come from the UTF-16 command line.
# Only the usage line is each program's own: the Windows program's names Tarnwick.exe and a c:
# path, the native tool's tarnwick and a path as typed there.
# Run with cmake -P and these variables:
#   WINDOWS_TOOL  Tarnwick.exe      NATIVE_TOOL  the native tarnwick
#   WINEPREFIX    the tests' wine prefix
cmake_minimum_required(VERSION 3.25)

foreach(tool WINDOWS_TOOL NATIVE_TOOL)
  if(NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "${tool} not found: ${${tool}} (build the native tree first)")
  endif()
endforeach()

set(wine ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} WINEDEBUG=-all wine)

set(windows_usage
    "Usage: Tarnwick.exe 2048 1152 25000 c:path\\bad_movie.mov (width height fps path)\n")
set(native_usage "Usage: tarnwick 2048 1152 25000 path/bad_movie.mov (width height fps path)\n")

# Each case: its arguments, "|" between them. None of them reads or writes a movie.
set(cases
    "--help"
    "-h"
    "--version"
    "2048|1152|25000"
    "--bogus|2048|1152|25000|take.mov"
    "2048|1152|25000|take.mov|-x"
    "2048|1152|25000|-take.mov"
    "--version|--help")

function(run_tool out_prefix)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE errors
                  RESULT_VARIABLE result)
  string(REPLACE "\r\n" "\n" output "${output}")
  string(REPLACE "\r\n" "\n" errors "${errors}")
  set(${out_prefix}_output "${output}" PARENT_SCOPE)
  set(${out_prefix}_errors "${errors}" PARENT_SCOPE)
  set(${out_prefix}_result "${result}" PARENT_SCOPE)
endfunction()

set(usage_lines 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" arguments "${case}")
  run_tool(native ${NATIVE_TOOL} ${arguments})
  run_tool(windows ${wine} ${WINDOWS_TOOL} ${arguments})
  foreach(part output errors result)
    # What the Windows program must answer: the native answer, with its own usage line where the
    # native tool printed the native one.
    string(FIND "${native_${part}}" "${native_usage}" at)
    if(NOT at EQUAL -1)
      math(EXPR usage_lines "${usage_lines} + 1")
    endif()
    string(REPLACE "${native_usage}" "${windows_usage}" expected "${native_${part}}")
    if(NOT windows_${part} STREQUAL expected)
      message(SEND_ERROR "${case}: the ${part} differs\nWindows:\n${windows_${part}}\n"
                         "expected from the native answer:\n${expected}")
    endif()
  endforeach()
  if(native_output STREQUAL "" AND native_errors STREQUAL "")
    message(SEND_ERROR "${case}: the native tool said nothing")
  endif()
endforeach()
# The help (twice), the usage and the three unknown options each print the native usage line.
if(NOT usage_lines EQUAL 6)
  message(SEND_ERROR "the native usage line came ${usage_lines} times, not 6: ${native_usage}")
endif()

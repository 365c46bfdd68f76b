# One run of Tarnwick.exe under wine on a damaged movie, against the native tool on a copy of the
# same movie. Run with cmake -P and these variables:
#   RUNTIME            where QuickTime.qts is put: system-folder, qtsysdir or none; no-extras
#                      puts EXTRALESS_QTS in the system folder, a library that declares no routine
#                      beyond the original tool's, and documented DOCUMENTED_QTS, the stand-in
#                      that behaves as QuickTime's documentation says, whose record of selectors
#                      outside the original table must stay empty
#   WINDOWS_TOOL       Tarnwick.exe             QUICKTIME_QTS     our QuickTime.qts
#   NATIVE_TOOL        the native tarnwick       MAKE_DAMAGED_MOVIE the movie generator
#   WINEPREFIX         the tests' wine prefix    WORK_DIR          a folder of this test's own
#   MOVIE_FOLDER       optional: a folder for the damaged movie, named as the tools are told
#   MOVIE_NAME         optional: the damaged movie's file name, ending in ".mov" (take.mov)
#   GAP_BEFORE         optional: bytes of hole before the first frame (frames beyond 4 GiB)
#   SELF_CONTAINED     optional: ON to run both tools with --self-contained
#   SOUND              optional: RATE:CHANNELS:FORMAT of sound between the frames, whose track
#                      the Windows tool's movie must hold sample for sample
#   CTRL_C             optional: ON to press Ctrl+C while each tool scans a hole of 1 TiB after
#                      the frames (press_ctrl_c.sh): both stop the scan, store every frame, print
#                      the stop line naming the last frame's end and exit with 130
#   RUN_AGAIN          optional: ON to run the Windows tool three times more: over the movie it
#                      made, which it replaces; from a take without a frame, which keeps it; and
#                      over a user's file put at that path, which stays
#
# Both tools run in folders of their own with the same relative path, so their console lines
# match once "\r\n" is normalised. With a runtime the Windows tool's movie must list, for ffprobe
# following its data reference (or, for a self-contained movie, with its defaults), every frame; without one the tool stops at the could-not-create
# line. Either way the damaged movie stays as it was.
cmake_minimum_required(VERSION 3.25)

foreach(tool WINDOWS_TOOL QUICKTIME_QTS NATIVE_TOOL MAKE_DAMAGED_MOVIE)
  if(NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "${tool} not found: ${${tool}} (build the native tree first)")
  endif()
endforeach()

set(wine ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} WINEDEBUG=-all wine)
set(selector_record ${WORK_DIR}/selectors.txt)
if(CTRL_C)
  # Ctrl+C goes to the process started, which must be the Windows program's: env and the wine
  # script exec, where cmake -E env would start a child.
  set(wine env WINEPREFIX=${WINEPREFIX} WINEDEBUG=-all wine)
elseif(RUNTIME STREQUAL "documented")
  string(REPLACE "/" "\\" record_path "Z:${selector_record}")
  set(wine ${CMAKE_COMMAND} -E env TARNWICK_SELECTOR_RECORD=${record_path}
           WINEPREFIX=${WINEPREFIX} WINEDEBUG=-all wine)
endif()
set(registry_key "HKLM\\Software\\Apple Computer, Inc.\\QuickTime")
set(system_folder ${WINEPREFIX}/drive_c/windows/system32)
if(NOT MOVIE_NAME)
  set(MOVIE_NAME take.mov)
endif()
if(MOVIE_FOLDER AND NOT MOVIE_FOLDER STREQUAL ".")
  set(movie "${MOVIE_FOLDER}/${MOVIE_NAME}")
else()
  set(movie "${MOVIE_NAME}")
endif()
string(REGEX REPLACE "\\.mov$" "-new.mov" new_movie "${movie}")
set(arguments 2048 1152 25000 ${movie})
set(probe_options -enable_drefs 1)
if(SELF_CONTAINED)
  set(arguments --self-contained ${arguments})
  set(probe_options)
endif()

function(check condition_text)
  if(NOT (${ARGN}))
    message(SEND_ERROR "${condition_text}")
  endif()
endfunction()

# The Windows form of a Linux path, as wine shows it.
function(windows_path path out)
  string(REPLACE "/" "\\" path "${path}")
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

function(place_runtime)
  file(REMOVE ${system_folder}/QuickTime.qts ${system_folder}/QuickTime/QuickTime.qts)
  if(RUNTIME STREQUAL "system-folder")
    file(COPY ${QUICKTIME_QTS} DESTINATION ${system_folder})
  elseif(RUNTIME STREQUAL "no-extras")
    file(COPY ${EXTRALESS_QTS} DESTINATION ${system_folder})
  elseif(RUNTIME STREQUAL "documented")
    file(COPY ${DOCUMENTED_QTS} DESTINATION ${system_folder})
  elseif(RUNTIME STREQUAL "qtsysdir")
    file(COPY ${QUICKTIME_QTS} DESTINATION ${WORK_DIR}/QuickTime)
    windows_path(${WORK_DIR}/QuickTime folder)
    execute_process(COMMAND ${wine} reg add ${registry_key} /v QTSysDir /t REG_SZ /d ${folder} /f
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
endfunction()

function(remove_runtime)
  file(REMOVE ${system_folder}/QuickTime.qts)
  execute_process(COMMAND ${wine} reg delete ${registry_key} /v QTSysDir /f
                  OUTPUT_QUIET ERROR_QUIET)
endfunction()

function(run_tool folder out_lines out_result)
  set(press)
  if(CTRL_C)
    # Pressed once the scan is well into the hole: every frame has been found by then.
    math(EXPR past_the_frames "${frame_bytes} + 64 * 1024 * 1024")
    set(press sh ${CMAKE_CURRENT_LIST_DIR}/press_ctrl_c.sh ${past_the_frames})
  endif()
  execute_process(COMMAND ${press} ${ARGN} ${arguments} WORKING_DIRECTORY ${WORK_DIR}/${folder}
                  OUTPUT_VARIABLE lines RESULT_VARIABLE result)
  string(REPLACE "\r\n" "\n" lines "${lines}")
  set(${out_lines} "${lines}" PARENT_SCOPE)
  set(${out_result} "${result}" PARENT_SCOPE)
endfunction()

function(md5_of_bytes file offset size out)
  math(EXPR first "${offset} + 1")
  execute_process(COMMAND sh -c "tail -c +${first} '${file}' | head -c ${size} | md5sum"
                  OUTPUT_VARIABLE sum)
  string(SUBSTRING "${sum}" 0 32 sum)
  set(${out} ${sum} PARENT_SCOPE)
endfunction()

# ffprobe must find one video stream and one packet per frame with the frame's bytes, each read
# from the damaged movie at the frame's offset or, for a self-contained movie, from the movie's
# own media data, the frames back to back after its 36 bytes of 'ftyp' and 'mdat' header.
function(check_movie movie source manifest)
  execute_process(
    COMMAND ffprobe -v error ${probe_options} -show_streams -show_packets -show_data_hash MD5
            -of json ${movie}
    OUTPUT_VARIABLE probe RESULT_VARIABLE result)
  check("ffprobe failed on ${movie}" result EQUAL 0)
  string(JSON streams LENGTH "${probe}" streams)
  if(SOUND)
    check("a video and a sound stream, not ${streams}" streams EQUAL 2)
  else()
    check("one stream, not ${streams}" streams EQUAL 1)
  endif()
  string(JSON tag GET "${probe}" streams 0 codec_tag_string)
  string(JSON width GET "${probe}" streams 0 width)
  string(JSON height GET "${probe}" streams 0 height)
  string(JSON time_base GET "${probe}" streams 0 time_base)
  check("stream ${tag} ${width}x${height} ${time_base}"
        tag STREQUAL "VXHD" AND width EQUAL 1920 AND height EQUAL 1080 AND time_base STREQUAL "1/25")

  file(STRINGS ${manifest} frames)
  list(LENGTH frames expected)
  # The video stream's packets, in order, among the sound's.
  set(video_packets)
  string(JSON packets LENGTH "${probe}" packets)
  foreach(packet RANGE ${packets})
    if(packet LESS packets)
      string(JSON type GET "${probe}" packets ${packet} codec_type)
      if(type STREQUAL "video")
        list(APPEND video_packets ${packet})
      endif()
    endif()
  endforeach()
  list(LENGTH video_packets packets)
  check("${expected} video packets expected, ffprobe lists ${packets}" packets EQUAL expected)
  set(index 0)
  set(copy_position 36)
  foreach(frame IN LISTS frames)
    if(index GREATER_EQUAL packets)
      break()
    endif()
    list(GET video_packets ${index} packet)
    string(REPLACE " " ";" frame "${frame}")
    list(GET frame 0 start)
    list(GET frame 1 end)
    math(EXPR frame_size "${end} - ${start}")
    md5_of_bytes(${source} ${start} ${frame_size} md5)
    if(SELF_CONTAINED)
      set(start ${copy_position})
      math(EXPR copy_position "${copy_position} + ${frame_size}")
    endif()
    foreach(field pos size duration flags data_hash)
      string(JSON ${field} GET "${probe}" packets ${packet} ${field})
    endforeach()
    check("packet ${index}: pos ${pos} size ${size} duration ${duration} flags ${flags} ${data_hash}"
          pos EQUAL start AND size EQUAL frame_size AND duration EQUAL 1
          AND flags STREQUAL "K_" AND data_hash STREQUAL "MD5:${md5}")
    math(EXPR index "${index} + 1")
  endforeach()
  if(SOUND)
    check_sound(${movie} ${source})
  endif()
endfunction()

# The movie's sound, decoded, is the sound put between the frames, sample for sample.
function(check_sound movie source)
  string(REGEX MATCH "[^:]+$" raw_format "${SOUND}")
  execute_process(
    COMMAND ffmpeg -v error ${probe_options} -i ${movie} -map 0:a -c:a pcm_${raw_format}
            -f ${raw_format} -
    OUTPUT_FILE ${movie}.raw RESULT_VARIABLE result)
  check("ffmpeg could not decode the sound of ${movie}" result EQUAL 0)
  file(MD5 ${movie}.raw decoded)
  file(MD5 ${source}.sound put_in)
  check("the sound decoded differs from the sound put in" decoded STREQUAL put_in)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/native ${WORK_DIR}/windows)
if(NOT GAP_BEFORE)
  set(GAP_BEFORE 0)
endif()
# The same damaged movie for each tool, made in place: a copy would fill in a sparse hole.
foreach(folder native windows)
  file(MAKE_DIRECTORY ${WORK_DIR}/${folder}/${MOVIE_FOLDER})
  set(sound_options)
  if(SOUND)
    set(sound_options --sound ${SOUND} --sound-file ${WORK_DIR}/${folder}/${movie}.sound)
  endif()
  execute_process(COMMAND ${MAKE_DAMAGED_MOVIE} ${WORK_DIR}/${folder}/${movie}
                          --manifest ${WORK_DIR}/${folder}-frames.txt --gap-before ${GAP_BEFORE}
                          ${sound_options}
                  RESULT_VARIABLE made)
  check("the damaged movie could not be made" made EQUAL 0)
  file(SIZE ${WORK_DIR}/${folder}/${movie} frame_bytes)
  if(CTRL_C)
    execute_process(COMMAND truncate -s +1T ${WORK_DIR}/${folder}/${movie})
  endif()
endforeach()
# What the damaged movie holds; the hole after the frames is known by the file's size.
function(source_fingerprint out)
  md5_of_bytes(${WORK_DIR}/windows/${movie} 0 ${frame_bytes} md5)
  file(SIZE ${WORK_DIR}/windows/${movie} size)
  set(${out} "${md5} ${size}" PARENT_SCOPE)
endfunction()
source_fingerprint(source_md5)

run_tool(native native_lines native_result ${NATIVE_TOOL})
place_runtime()
run_tool(windows windows_lines windows_result ${wine} ${WINDOWS_TOOL})
remove_runtime()

source_fingerprint(windows_source_md5)
check("the damaged movie was changed" windows_source_md5 STREQUAL source_md5)
if(RUNTIME STREQUAL "none")
  string(REGEX MATCH "^[^\n]*\n[^\n]*\n[^\n]*\n" opening "${native_lines}")
  set(expected_lines "${opening}ERROR:  Could not create: ${new_movie}\n")
  set(expected_result 1)
elseif(RUNTIME STREQUAL "no-extras")
  # A library that cannot copy frames makes no self-contained movie: refused before anything is
  # opened or written.
  string(REGEX MATCH "^[^\n]*\n[^\n]*\n[^\n]*\n" opening "${native_lines}")
  set(expected_lines "${opening}ERROR:  This QuickTime cannot copy frames into a movie: the reference movie can still be made (without --self-contained)\n")
  set(expected_result 1)
  file(GLOB left RELATIVE ${WORK_DIR}/windows ${WORK_DIR}/windows/*)
  check("files were written beside the damaged movie: ${left}" left STREQUAL "${movie}")
else()
  if(CTRL_C)
    file(STRINGS ${WORK_DIR}/windows-frames.txt frames)
    list(GET frames -1 last_frame)
    string(REGEX MATCH "[0-9]+$" last_end "${last_frame}")
    set(stop_line "ERROR:  Stopped at file position ${last_end} by SIGINT\n")
    string(FIND "${native_lines}" "${stop_line}" at)
    check("the native tool, stopped, printed:\n${native_lines}exit status ${native_result}"
          at GREATER_EQUAL 0 AND native_result EQUAL 130)
  endif()
  set(expected_lines "${native_lines}")
  set(expected_result ${native_result})
  check_movie(${WORK_DIR}/windows/${new_movie} ${WORK_DIR}/windows/${movie}
              ${WORK_DIR}/windows-frames.txt)
endif()
check("console lines differ:\n${windows_lines}\nexpected:\n${expected_lines}"
      windows_lines STREQUAL expected_lines)
check("exit status ${windows_result}, expected ${expected_result}"
      windows_result EQUAL expected_result)

# The tool's own checks on Windows: the movie it made carries its mark and gives way to the next
# run; a user's file at that path refuses the movie and stays byte for byte. No hidden file of the
# store is left either way.
if(RUN_AGAIN)
  set(user_file "${WORK_DIR}/windows/${new_movie}")
  place_runtime()
  run_tool(windows again_lines again_result ${wine} ${WINDOWS_TOOL})
  check("a second run did not replace the movie:\n${again_lines}"
        again_lines STREQUAL expected_lines AND again_result EQUAL expected_result)
  check_movie(${user_file} ${WORK_DIR}/windows/${movie} ${WORK_DIR}/windows-frames.txt)
  # A take without a frame, whose movie is to be that one, stores nothing: the earlier movie
  # keeps the path, byte for byte, as the native tool keeps its own.
  set(blank_arguments ${arguments})
  list(REMOVE_AT blank_arguments -1)
  list(APPEND blank_arguments blank.mov ${new_movie})
  file(MD5 ${user_file} earlier_md5)
  foreach(folder native windows)
    file(WRITE ${WORK_DIR}/${folder}/blank.mov "no frame in here\n")
  endforeach()
  set(movie_arguments ${arguments})
  set(arguments ${blank_arguments})
  run_tool(native native_blank_lines native_blank_result ${NATIVE_TOOL})
  run_tool(windows blank_lines blank_result ${wine} ${WINDOWS_TOOL})
  set(arguments ${movie_arguments})
  file(MD5 ${user_file} kept_md5)
  check("a take without a frame answered:\n${blank_lines}\nexpected:\n${native_blank_lines}"
        blank_lines STREQUAL native_blank_lines AND blank_result EQUAL native_blank_result)
  check("a take without a frame changed the earlier movie" kept_md5 STREQUAL earlier_md5)
  file(REMOVE ${WORK_DIR}/windows/blank.mov)
  file(WRITE ${user_file} "the user's own notes\n")
  run_tool(windows user_lines user_result ${wine} ${WINDOWS_TOOL})
  remove_runtime()
  string(REGEX MATCH "^[^\n]*\n[^\n]*\n[^\n]*\n" opening "${native_lines}")
  set(refused "${opening}ERROR:  Could not create: ${new_movie} (a file this tool did not make is there)\n")
  check("a user's file did not refuse the movie:\n${user_lines}"
        user_lines STREQUAL refused AND user_result EQUAL 1)
  file(READ ${user_file} user_text)
  check("the user's file was changed" user_text STREQUAL "the user's own notes\n")
  file(GLOB_RECURSE hidden ${WORK_DIR}/windows/.tarnwick-*)
  check("hidden files were left: ${hidden}" NOT hidden)
endif()

# Through the documented stand-in the program called nothing outside the original table.
if(RUNTIME STREQUAL "documented")
  set(recorded "")
  if(EXISTS ${selector_record})
    file(READ ${selector_record} recorded)
  endif()
  check("selectors outside the original table were called:\n${recorded}" NOT recorded)
endif()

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
#   SOUND_TRACKS       optional: with SOUND, how many tracks of it (1 unless told), a chunk of
#                      each in turn: the movie must hold each track's sound in a track of its own,
#                      in the order the tracks were written
#   SOUND_FROM         optional: with SOUND, the frame the sound begins with (counted from 0),
#                      after as many frames without sound, back to back, before the eight with
#                      it: the movie's sound must be silence, as long as those frames to within
#                      one frame, then the sound put in
#   FRAME_RATE         optional: the pictures' rate times 1000 (25000 unless told), which both
#                      tools are told and the sound follows
#   CTRL_C             optional: ON to press Ctrl+C while each tool scans a hole of 1 TiB after
#                      the frames (press_ctrl_c.sh): both stop the scan, store every frame, print
#                      the stop line naming the last frame's end and exit with 130
#   RUN_AGAIN          optional: ON to run both tools again after the first run, once for each
#                      row of what may stand at the movie's path (never_replace_rows below)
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

set(wine_environment WINEPREFIX=${WINEPREFIX} WINEDEBUG=-all)
set(selector_record ${WORK_DIR}/selectors.txt)
if(RUNTIME STREQUAL "documented")
  string(REPLACE "/" "\\" record_path "Z:${selector_record}")
  list(APPEND wine_environment TARNWICK_SELECTOR_RECORD=${record_path})
endif()
set(wine ${CMAKE_COMMAND} -E env ${wine_environment} wine)
if(CTRL_C)
  # Ctrl+C goes to the process started, which must be the Windows program's: env and the wine
  # script exec, where cmake -E env would start a child.
  set(wine env ${wine_environment} wine)
endif()
# A write that fails while the movie is stored: files may grow to 512 bytes only, too little for
# the movie, and writing past that fails. The signal it would raise is ignored; cmake -E env would
# undo that, and so would wine's exec of itself at its start under qemu-i386, which catches the
# signal itself, so that a program it execs starts with it at its default: WINELOADERNOEXEC
# spares that exec. The native tool hears EFBIG, a file past the size the system allows; wine
# tells the Windows program ERROR_GEN_FAILURE, a failed write without a reason.
set(size_limit sh -c "trap '' XFSZ\nulimit -f 1\nexec \"$0\" \"$@\"")
set(size_limit_wine env ${wine_environment} WINELOADERNOEXEC=1 ${size_limit} wine)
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
if(NOT FRAME_RATE)
  set(FRAME_RATE 25000)
endif()
if(NOT SOUND_TRACKS)
  set(SOUND_TRACKS 1)
endif()
if(NOT SOUND_FROM)
  set(SOUND_FROM 0)
endif()
# The video track's time base and frame duration: a whole rate counts frames, a 1000/1001 rate
# counts 1001 to a frame at the whole rate times 1000 (29970: 1/30000).
math(EXPR whole_rate "(${FRAME_RATE} * 1001 / 1000 + 500) / 1000")
math(EXPR whole_rate_x1000 "${whole_rate} * 1000")
if(FRAME_RATE EQUAL whole_rate_x1000)
  set(time_base "1/${whole_rate}")
  set(frame_duration 1)
else()
  math(EXPR time_scale "${whole_rate} * 1000")
  set(time_base "1/${time_scale}")
  set(frame_duration 1001)
endif()
set(arguments 2048 1152 ${FRAME_RATE} ${movie})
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
  # The packets of the video stream alone: a string(JSON) call reads the whole text again, and
  # sound that began late has a packet for each chunk of silence, thousands of them.
  execute_process(
    COMMAND ffprobe -v error ${probe_options} -show_streams -of json ${movie}
    OUTPUT_VARIABLE probe RESULT_VARIABLE result)
  check("ffprobe failed on ${movie}" result EQUAL 0)
  execute_process(
    COMMAND ffprobe -v error ${probe_options} -select_streams v -show_packets
            -show_data_hash MD5 -of json ${movie}
    OUTPUT_VARIABLE video RESULT_VARIABLE result)
  check("ffprobe failed on the pictures of ${movie}" result EQUAL 0)
  string(JSON streams LENGTH "${probe}" streams)
  if(SOUND)
    math(EXPR expected_streams "1 + ${SOUND_TRACKS}")
    check("a video and ${SOUND_TRACKS} sound streams, not ${streams}"
          streams EQUAL expected_streams)
  else()
    check("one stream, not ${streams}" streams EQUAL 1)
  endif()
  string(JSON tag GET "${probe}" streams 0 codec_tag_string)
  string(JSON width GET "${probe}" streams 0 width)
  string(JSON height GET "${probe}" streams 0 height)
  string(JSON video_time_base GET "${probe}" streams 0 time_base)
  check("stream ${tag} ${width}x${height} ${video_time_base}"
        tag STREQUAL "VXHD" AND width EQUAL 1920 AND height EQUAL 1080
        AND video_time_base STREQUAL time_base)

  file(STRINGS ${manifest} frames)
  list(LENGTH frames expected)
  string(JSON packets LENGTH "${video}" packets)
  check("${expected} video packets expected, ffprobe lists ${packets}" packets EQUAL expected)
  set(index 0)
  set(copy_position 36)
  foreach(frame IN LISTS frames)
    if(index GREATER_EQUAL packets)
      break()
    endif()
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
      string(JSON ${field} GET "${video}" packets ${index} ${field})
    endforeach()
    check("packet ${index}: pos ${pos} size ${size} duration ${duration} flags ${flags} ${data_hash}"
          pos EQUAL start AND size EQUAL frame_size AND duration EQUAL frame_duration
          AND flags STREQUAL "K_" AND data_hash STREQUAL "MD5:${md5}")
    math(EXPR index "${index} + 1")
  endforeach()
  if(SOUND)
    check_sound(${movie} ${source})
  endif()
endfunction()

# The MD5 of count zero bytes.
function(md5_of_zeros count out)
  execute_process(COMMAND sh -c "head -c ${count} /dev/zero | md5sum" OUTPUT_VARIABLE sum)
  string(SUBSTRING "${sum}" 0 32 sum)
  set(${out} ${sum} PARENT_SCOPE)
endfunction()

# Each of the movie's sound tracks, decoded, is the sound put between the frames for that track
# (the generator's sound file, FILE.K for track K after the first), sample for sample; where the
# sound began late, after silence that lasts as long as the frames without sound, to within one.
function(check_sound movie source)
  string(REPLACE ":" ";" sound "${SOUND}")
  list(GET sound 0 rate)
  list(GET sound 1 channels)
  list(GET sound 2 raw_format)
  string(SUBSTRING "${raw_format}" 1 2 bits)
  math(EXPR sample_frame_bytes "${channels} * ${bits} / 8")
  math(EXPR track_count "${SOUND_TRACKS} - 1")
  foreach(track RANGE ${track_count})
    set(put_in ${source}.sound)
    if(track GREATER 0)
      math(EXPR number "${track} + 1")
      set(put_in ${source}.sound.${number})
    endif()
    set(decoded ${movie}.${track}.raw)
    execute_process(
      COMMAND ffmpeg -v error ${probe_options} -i ${movie} -map 0:a:${track}
              -c:a pcm_${raw_format} -f ${raw_format} -
      OUTPUT_FILE ${decoded} RESULT_VARIABLE result)
    check("ffmpeg could not decode sound track ${track} of ${movie}" result EQUAL 0)
    file(SIZE ${decoded} decoded_size)
    file(SIZE ${put_in} put_in_size)
    math(EXPR silence "${decoded_size} - ${put_in_size}")
    # Silence, then the sound: the sound's own bytes at the end, zeros before them.
    md5_of_bytes(${decoded} ${silence} ${put_in_size} sound_decoded)
    file(MD5 ${put_in} sound_put_in)
    md5_of_bytes(${decoded} 0 ${silence} silence_decoded)
    md5_of_zeros(${silence} zeros)
    check("sound track ${track}: ${decoded_size} bytes decoded do not end with the \
${put_in_size} put in after zeros"
          silence GREATER_EQUAL 0 AND sound_decoded STREQUAL sound_put_in
          AND silence_decoded STREQUAL zeros)
    # Sound from the first frame has none. The frames without sound last SOUND_FROM * 1000 /
    # FRAME_RATE seconds: in sample frames, to within a frame's worth (and one for the rounding).
    math(EXPR silent_frames "${silence} / ${sample_frame_bytes}")
    math(EXPR expected "${SOUND_FROM} * ${rate} * 1000 / ${FRAME_RATE}")
    set(within 0)
    if(SOUND_FROM GREATER 0)
      math(EXPR within "${rate} * 1000 / ${FRAME_RATE} + 1")
    endif()
    math(EXPR off "${silent_frames} - ${expected}")
    check("sound track ${track}: ${silent_frames} sample frames of silence, ${expected} expected \
to within ${within}"
          off LESS_EQUAL within AND off GREATER_EQUAL -${within})
  endforeach()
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
    math(EXPR frames "${SOUND_FROM} + 8")
    set(sound_options --sound ${SOUND} --sound-file ${WORK_DIR}/${folder}/${movie}.sound
                      --sound-tracks ${SOUND_TRACKS} --sound-from ${SOUND_FROM}
                      --frame-rate ${FRAME_RATE} --frames ${frames})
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

# What stands at the movie's path decides on Windows as it does natively, whichever library is
# bound: only a movie the tool made gives way; anything else refuses the movie and stays as it
# was, and so does the earlier movie when a run stores nothing. Each row, in order, puts what it
# names at the path in both tools' folders and runs both, the Windows tool answering as the native
# one does; no hidden file of the store is left.
#   NAME|AT_THE_PATH|SOURCE|MOVIE|LIMIT|OUTCOME
#   AT_THE_PATH  "-" leaves what the rows before left there (a movie of the tool's); user-file,
#                unmarked-movie (ffmpeg's, which carries no mark) or folder (holding a file)
#   SOURCE       take (the damaged movie), other (another take) or blank (a file without a frame)
#   MOVIE        the movie the command line names: default (none: the one beside the source), new
#                (the first run's) or source (the source itself)
#   LIMIT        "-", or size-limit (size_limit above)
#   OUTCOME      replaced: the source's movie takes the path; kept: what stood there stays, byte
#                for byte
set(never_replace_rows
    "over its own movie|-|take|default|-|replaced"
    "over another take's movie|-|other|new|-|replaced"
    "a take without a frame|-|blank|new|-|kept"
    "a write that fails during the store|-|take|default|size-limit|kept"
    "a user's file|user-file|take|default|-|kept"
    "an unmarked movie|unmarked-movie|take|default|-|kept"
    "a folder|folder|take|default|-|kept"
    "the source named as the movie|-|take|source|-|kept")

# What stands at path, to compare before and after: a file's MD5, a folder's files with theirs,
# or nothing.
function(what_stands_at path out)
  if(IS_DIRECTORY "${path}")
    file(GLOB_RECURSE files RELATIVE "${path}" "${path}/*")
    set(state "a folder:")
    foreach(file IN LISTS files)
      file(MD5 "${path}/${file}" md5)
      string(APPEND state " ${file} ${md5}")
    endforeach()
  elseif(EXISTS "${path}")
    file(MD5 "${path}" state)
  else()
    set(state "nothing")
  endif()
  set(${out} "${state}" PARENT_SCOPE)
endfunction()

function(put_at_path what path)
  if(what STREQUAL "-")
    return()
  endif()
  file(REMOVE_RECURSE "${path}")
  if(what STREQUAL "user-file")
    file(WRITE "${path}" "the user's own notes\n")
  elseif(what STREQUAL "unmarked-movie")
    file(COPY_FILE ${WORK_DIR}/unmarked.mov "${path}")
  elseif(what STREQUAL "folder")
    file(WRITE "${path}/notes.txt" "the user's own notes\n")
  endif()
endfunction()

function(run_never_replace_row row)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 at_path)
  list(GET row 2 source)
  list(GET row 3 named)
  list(GET row 4 limit)
  list(GET row 5 outcome)
  set(source_path ${${source}_path})
  if(named STREQUAL "default")
    string(REGEX REPLACE "\\.mov$" "-new.mov" movie_path "${source_path}")
    set(arguments ${options} ${source_path})
  elseif(named STREQUAL "new")
    set(movie_path ${new_movie})
    set(arguments ${options} ${source_path} ${movie_path})
  else()
    set(movie_path ${source_path})
    set(arguments ${options} ${source_path} ${movie_path})
  endif()
  foreach(folder native windows)
    put_at_path(${at_path} "${WORK_DIR}/${folder}/${movie_path}")
  endforeach()
  set(at ${WORK_DIR}/windows/${movie_path})
  what_stands_at(${at} before)
  what_stands_at(${WORK_DIR}/windows/${source_path} source_before)
  if(limit STREQUAL "size-limit")
    run_tool(native native_lines native_result ${size_limit} ${NATIVE_TOOL})
    run_tool(windows lines result ${size_limit_wine} ${WINDOWS_TOOL})
    set(full "ERROR:  Could not create: ${movie_path} (the file grew past the limit this system \
allows)\n")
    string(FIND "${native_lines}" "${full}" found)
    check("${name}: the native tool did not find the limit:\n${native_lines}" found GREATER -1)
    string(REPLACE "${full}" "ERROR:  Could not create: ${movie_path}\n" native_lines
           "${native_lines}")
  else()
    run_tool(native native_lines native_result ${NATIVE_TOOL})
    run_tool(windows lines result ${wine} ${WINDOWS_TOOL})
  endif()

  check("${name}: the Windows tool answered\n${lines}exit status ${result}\nthe native tool \
answered\n${native_lines}exit status ${native_result}"
        lines STREQUAL native_lines AND result EQUAL native_result)
  what_stands_at(${WORK_DIR}/windows/${source_path} source_after)
  check("${name}: the source was changed" source_after STREQUAL source_before)
  if(outcome STREQUAL "replaced")
    check("${name}: the movie was not stored (exit status ${result})" result EQUAL 0)
    check_movie(${at} ${WORK_DIR}/windows/${source_path} ${${source}_manifest})
  else()
    what_stands_at(${at} after)
    check("${name}: what stood at ${movie_path} was changed (exit status ${result}): ${before} became ${after}"
          after STREQUAL before AND NOT result EQUAL 0)
  endif()
  file(GLOB_RECURSE hidden ${WORK_DIR}/windows/.tarnwick-*)
  check("${name}: hidden files were left: ${hidden}" NOT hidden)
endfunction()

if(RUN_AGAIN)
  set(take_path ${movie})
  set(other_path other.mov)
  set(blank_path blank.mov)
  set(options ${arguments})
  list(REMOVE_AT options -1)
  set(take_manifest ${WORK_DIR}/windows-frames.txt)
  set(other_manifest ${WORK_DIR}/windows-other-frames.txt)
  foreach(folder native windows)
    execute_process(COMMAND ${MAKE_DAMAGED_MOVIE} ${WORK_DIR}/${folder}/${other_path} --frames 3
                            --seed 7 --manifest ${WORK_DIR}/${folder}-other-frames.txt
                    RESULT_VARIABLE made)
    check("another take could not be made" made EQUAL 0)
    file(WRITE ${WORK_DIR}/${folder}/${blank_path} "no frame in here\n")
  endforeach()
  execute_process(COMMAND ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=25:duration=0.2
                          -f mov ${WORK_DIR}/unmarked.mov
                  RESULT_VARIABLE made)
  check("ffmpeg could not make a movie" made EQUAL 0)
  place_runtime()
  foreach(row IN LISTS never_replace_rows)
    run_never_replace_row("${row}")
  endforeach()
  remove_runtime()
endif()

# Through the documented stand-in the program called nothing outside the original table.
if(RUNTIME STREQUAL "documented")
  set(recorded "")
  if(EXISTS ${selector_record})
    file(READ ${selector_record} recorded)
  endif()
  check("selectors outside the original table were called:\n${recorded}" NOT recorded)
endif()

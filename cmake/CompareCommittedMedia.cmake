# The media files that are both committed (for the builds that make no media: ThreadSanitizer, fuzzing) and made by
# the build: each committed copy must be byte for byte what its generator wrote, so that every build sees the same
# media and the install (which takes the generated side) ships what the tests read.
# Run as: cmake -DCOMMITTED=<Tarvisk/media> -DGENERATED=<generated media> -DNAMES=<file of generated names>
#               -P CompareCommittedMedia.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${NAMES}" _names)
set(_both 0)
set(_failed "")
foreach(_name IN LISTS _names)
  if(_name STREQUAL "" OR NOT EXISTS "${COMMITTED}/${_name}")
    continue()
  endif()
  math(EXPR _both "${_both} + 1")
  if(NOT EXISTS "${GENERATED}/${_name}")
    list(APPEND _failed "${_name} (not generated: build the media targets first)")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${COMMITTED}/${_name}" "${GENERATED}/${_name}"
                  RESULT_VARIABLE _differ)
  if(NOT _differ EQUAL 0)
    list(APPEND _failed "${_name} (the committed copy differs from what its generator writes)")
  endif()
endforeach()
if(_failed)
  list(JOIN _failed "\n  " _text)
  message(FATAL_ERROR "committed media that do not match the build's:\n  ${_text}")
endif()
message(STATUS "${_both} committed media files are what their generators write")

# Test clips for the media tests, made into the build tree by the ffmpeg command line (never
# committed). Other suites that want a real clip depend on media_clips and read
# HOVREX_MEDIA_CLIPS.
find_program(HOVREX_FFMPEG ffmpeg REQUIRED)
find_program(HOVREX_FFPROBE ffprobe REQUIRED)
set(HOVREX_MEDIA_CLIPS ${PROJECT_BINARY_DIR}/tests/media/clips CACHE INTERNAL "media test clips")
add_custom_command(OUTPUT ${HOVREX_MEDIA_CLIPS}/stamp
  COMMAND ${CMAKE_COMMAND} -DOUT=${HOVREX_MEDIA_CLIPS} -DFFMPEG=${HOVREX_FFMPEG}
          -DFFPROBE=${HOVREX_FFPROBE} -P ${CMAKE_CURRENT_LIST_DIR}/MakeClips.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/MakeClips.cmake
  COMMENT "Making the media test clips")
add_custom_target(media_clips ALL DEPENDS ${HOVREX_MEDIA_CLIPS}/stamp)
if(TARGET tests_media)
  add_dependencies(tests_media media_clips)
  target_compile_definitions(tests_media PRIVATE HOVREX_MEDIA_CLIPS="${HOVREX_MEDIA_CLIPS}")
endif()

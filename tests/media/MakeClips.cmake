# Makes the media tests' clips with the ffmpeg command line: cmake -DOUT=<dir> -DFFMPEG=<ffmpeg>
# -DFFPROBE=<ffprobe> -P MakeClips.cmake. Every clip is written beside its final name and then
# renamed, so an interrupted run never leaves a half clip that looks finished.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${OUT})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "clip making failed: ${ARGN}\n${err}")
  endif()
endfunction()

function(encode name)
  run(${FFMPEG} -nostdin -v error -y ${ARGN} ${OUT}/${name}.part.mp4)
  file(RENAME ${OUT}/${name}.part.mp4 ${OUT}/${name})
endfunction()

# 30 s, track and movie timescale 600, a keyframe every second, reordered frames. The picture is
# flat grey whose level tells the second it belongs to: Y = 16 + 7 * floor(t).
encode(s600.mp4 -f lavfi
  -i "color=black:s=16x16:r=30:d=30,format=yuv420p,geq=lum='16+7*floor(T)':cb=128:cr=128,scale=320:180:flags=neighbor"
  -c:v libx264 -preset veryfast -g 30 -keyint_min 30 -sc_threshold 0
  -video_track_timescale 600 -movie_timescale 600)

# 100 frames over timescale 30, at the 1136 x 640 size the quarter-scaling example names.
encode(s30.mp4 -f lavfi -i "testsrc2=s=1136x640:r=30" -frames:v 100
  -c:v libx264 -preset ultrafast -g 30 -video_track_timescale 30 -movie_timescale 30)

# cut(src dst): the first half of src's bytes.
function(cut src dst)
  file(SIZE ${src} size)
  math(EXPR half "${size} / 2")
  execute_process(COMMAND head -c ${half} ${src} OUTPUT_FILE ${dst}.part RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot cut ${src}")
  endif()
  file(RENAME ${dst}.part ${dst})
endfunction()

# Cut in half with the index at the end (nothing readable), and with the index first (the index
# promises frames that the file lacks).
cut(${OUT}/s600.mp4 ${OUT}/truncated.mp4)
run(${FFMPEG} -nostdin -v error -y -i ${OUT}/s600.mp4 -c copy -movflags +faststart
  ${OUT}/faststart.part.mp4)
cut(${OUT}/faststart.part.mp4 ${OUT}/truncated_index_first.mp4)
file(REMOVE ${OUT}/faststart.part.mp4)

# A 160 x 90 picture, black with a white top-left quadrant, stored with a clockwise display
# rotation of 90, 180 and 270 degrees. The command line's "rotate" tag has meant either turning
# direction across versions, so the written matrix is read back and the tag flipped if needed.
encode(upright.mp4 -f lavfi
  -i "color=black:s=160x90:r=30:d=1,drawbox=x=0:y=0:w=80:h=45:color=white:t=fill"
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p)
foreach(cw 90 180 270)
  math(EXPR other "(360 - ${cw}) % 360")
  foreach(tag ${other} ${cw})
    run(${FFMPEG} -nostdin -v error -y -i ${OUT}/upright.mp4 -c copy -metadata:s:v:0 rotate=${tag}
      ${OUT}/rot.part.mp4)
    execute_process(COMMAND ${FFPROBE} -v error -select_streams v:0 -show_entries side_data=rotation
      -of default=nw=1:nk=1 ${OUT}/rot.part.mp4 OUTPUT_VARIABLE ccw OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The probe reports the counter-clockwise angle.
    math(EXPR seen "((0 - ${ccw}) % 360 + 360) % 360")
    if(seen EQUAL cw)
      break()
    endif()
  endforeach()
  if(NOT seen EQUAL cw)
    message(FATAL_ERROR "cannot write a ${cw} degree rotation")
  endif()
  file(RENAME ${OUT}/rot.part.mp4 ${OUT}/rot${cw}.mp4)
endforeach()

# A face commentary as the front camera records it: portrait 240 x 320, red with blue bands at
# top and bottom that an aspect-filling square crop cuts away, 3 s, a 1 kHz tone.
encode(face.mp4 -f lavfi
  -i "color=red:s=240x320:r=30:d=3,drawbox=x=0:y=0:w=240:h=40:color=blue:t=fill,drawbox=x=0:y=280:w=240:h=40:color=blue:t=fill"
  -f lavfi -i "sine=frequency=1000:duration=3" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest)
# A game clip without sound: 4 s at 30 fps, a keyframe each second.
encode(silent.mp4 -f lavfi -i "testsrc2=s=320x180:r=30:d=4" -c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p)

# Sound only; a movie with a video track and no frames; an empty file; a file that is no movie.
run(${FFMPEG} -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=2" -c:a aac
  ${OUT}/audio.part.m4a)
file(RENAME ${OUT}/audio.part.m4a ${OUT}/audio.m4a)
encode(zero_length.mp4 -f lavfi -i color=black:s=64x64 -frames:v 0 -c:v libx264)
file(WRITE ${OUT}/empty.mp4 "")
file(WRITE ${OUT}/not_a_movie.mp4 "this is a text file, not a movie\n")
file(WRITE ${OUT}/stamp "done\n")

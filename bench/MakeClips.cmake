# Makes the benchmarks' playback clips with the ffmpeg command line:
# cmake -DOUT=<dir> -DFFMPEG=<ffmpeg> -P MakeClips.cmake. Each clip is written beside its final
# name and renamed, so an interrupted run leaves no half clip that looks finished.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${OUT})
# encode(name size fps preset bitrate [keyint] [seconds]): 65 s (or `seconds`) of moving test
# picture with light noise and a sine tone, at a phone recorder's bit rate, a keyframe a second
# (or every `keyint` pictures, as recorders set them).
function(encode name size rate preset bitrate)
  set(keying -g ${rate})
  set(seconds 65)
  if(ARGC GREATER 5)
    set(keying -g ${ARGV5} -keyint_min ${ARGV5} -sc_threshold 0)
  endif()
  if(ARGC GREATER 6)
    set(seconds ${ARGV6})
  endif()
  if(EXISTS ${OUT}/${name})
    return()
  endif()
  execute_process(COMMAND ${FFMPEG} -nostdin -v error -y
      -f lavfi -i "testsrc2=s=${size}:r=${rate}:d=${seconds},noise=alls=4:allf=t"
      -f lavfi -i "sine=frequency=440:duration=${seconds}"
      -c:v libx264 -preset ${preset} -threads 4 -b:v ${bitrate} -maxrate ${bitrate} -bufsize ${bitrate}
      ${keying} -pix_fmt yuv420p -c:a aac -shortest
      ${OUT}/${name}.part.mp4 RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "clip making failed: ${name}\n${err}")
  endif()
  file(RENAME ${OUT}/${name}.part.mp4 ${OUT}/${name})
endfunction()
encode(play_1080p60.mp4 1920x1080 60 veryfast 16M)
encode(play_2160p30.mp4 3840x2160 30 superfast 40M)
# The clip the share page's benchmark opens in the browser.
encode(share_720p30.mp4 1280x720 30 veryfast 4M)
# The cut on real keyframe spacing: recorders put keyframes 2 s and up to 10 s apart.
encode(cut_1080p60_k2.mp4 1920x1080 60 veryfast 16M 120 30)
encode(cut_1080p60_k10.mp4 1920x1080 60 veryfast 16M 600 30)
encode(cut_2160p30_k2.mp4 3840x2160 30 superfast 40M 60 30)
# thumbs(name size keyint preset quality options...): 30 s at 30 fps with costly pictures (moving pattern,
# temporal noise), fixed keyframe spacing, timescale 600.
function(thumbs name size keyint preset)
  if(EXISTS ${OUT}/${name})
    return()
  endif()
  execute_process(COMMAND ${FFMPEG} -nostdin -v error -y
      -f lavfi -i "testsrc2=s=${size}:r=30,noise=alls=10:allf=t+u" -t 30
      -c:v libx264 -preset ${preset} -threads 4 ${ARGN} -g ${keyint} -keyint_min ${keyint} -sc_threshold 0
      -pix_fmt yuv420p -video_track_timescale 600 ${OUT}/${name}.part.mp4 RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "clip making failed: ${name}\n${err}")
  endif()
  file(RENAME ${OUT}/${name}.part.mp4 ${OUT}/${name})
endfunction()
thumbs(thumbs_1080p_k2.mp4 1920x1080 60 veryfast -crf 20)
thumbs(thumbs_1080p_k10.mp4 1920x1080 300 veryfast -crf 20)
thumbs(thumbs_portrait_k2.mp4 1080x1920 60 veryfast -crf 20)
# Noise at 4K would otherwise run to a gigabyte: a recorder's bit rate instead.
thumbs(thumbs_2160p_k2.mp4 3840x2160 60 superfast -b:v 40M -maxrate 40M -bufsize 80M)
thumbs(thumbs_wide_k2.mp4 1136x640 60 veryfast -crf 20)
file(WRITE ${OUT}/stamp "done\n")

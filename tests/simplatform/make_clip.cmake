# cmake -DFFMPEG=<ffmpeg> -DOUT=<file.ts> -P make_clip.cmake
# Ten seconds of ffmpeg's test pattern, H.264 in an MPEG transport stream,
# a key frame every second so that a viewer joining late starts soon. A
# failure (an ffmpeg without libx264) leaves no file: the server then
# streams its filler and says so.
execute_process(
  COMMAND ${FFMPEG} -hide_banner -loglevel error -y
          -f lavfi -i testsrc=size=320x240:rate=25 -t 10
          -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -bf 0
          -f mpegts ${OUT}.part
  RESULT_VARIABLE rc)
if(rc EQUAL 0)
  file(RENAME ${OUT}.part ${OUT})
else()
  file(REMOVE ${OUT}.part)
  message(WARNING "no H.264 clip for the simulated media server (ffmpeg: ${rc}); it streams filler")
  # An empty file keeps the build from retrying; the server refuses it.
  file(WRITE ${OUT} "")
endif()

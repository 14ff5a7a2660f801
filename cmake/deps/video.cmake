# Video clips, decoded by the video kit stand-in: Ogg Theora through libtheora (opened at run
# time) and libogg, MP4 with H.264 through libavformat and libavcodec (opened at run time),
# colour conversion through libyuv (Debian ships no pkg-config file for it). The tests encode
# their clips with the same FFmpeg libraries.
pkg_check_modules(THEORADEC REQUIRED IMPORTED_TARGET theoradec)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil)
find_path(YUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(YUV_LIBRARY yuv REQUIRED)
target_include_directories(compat PRIVATE ${YUV_INCLUDE_DIR})
# FFmpeg is opened at run time with the first MP4 clip (compat/videokit/Mp4Decoder.cpp): only its
# headers are used here, so the game does not load it at start-up.
target_include_directories(compat PRIVATE ${FFMPEG_INCLUDE_DIRS})
# libtheoradec is opened at run time with the first Ogg clip (compat/videokit/TheoraDecoder.cpp):
# only its headers are used here.
target_include_directories(compat PRIVATE ${THEORADEC_INCLUDE_DIRS})
target_link_libraries(compat PRIVATE PkgConfig::OGG ${YUV_LIBRARY} ${CMAKE_DL_LIBS})

# The test and benchmark targets are made later than this file runs.
function(vy_video_link_encoder)
  foreach(t vy_test_support bench_video)
    if(TARGET ${t})
      target_link_libraries(${t} PUBLIC PkgConfig::FFMPEG)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL vy_video_link_encoder)

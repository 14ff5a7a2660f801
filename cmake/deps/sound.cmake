# Sound: Ogg Vorbis decoding for the engine; the sound tests also encode Ogg Vorbis.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
target_link_libraries(platform PUBLIC PkgConfig::VORBISFILE)

# The test and benchmark targets are made later than this file runs; the tests' shared
# helpers encode the Ogg files the tests load.
function(vy_sound_link_encoder)
  foreach(t vy_test_support)
    if(TARGET ${t})
      target_link_libraries(${t} PRIVATE PkgConfig::VORBISENC)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL vy_sound_link_encoder)

# vy_add_fixture_games(): one CTest per fixture game, "FixtureGame.NAME" for every folder
# tests/fixtures/games/NAME/ that has a play.txt, run by the fixture-game player
# (tests/games/fixture_game_player.cpp). A new fixture game is a new folder: no CMake change.
function(vy_add_fixture_games)
  add_executable(test_fixture_games "${PROJECT_SOURCE_DIR}/tests/games/fixture_game_player.cpp")
  target_compile_options(test_fixture_games PRIVATE ${VY_WARNINGS})
  target_link_libraries(test_fixture_games PRIVATE vy_test_support vy_test_main)
  file(GLOB games LIST_DIRECTORIES true CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/fixtures/games/*")
  foreach(dir IN LISTS games)
    if(IS_DIRECTORY "${dir}" AND EXISTS "${dir}/play.txt")
      get_filename_component(name "${dir}" NAME)
      add_test(NAME FixtureGame.${name} COMMAND test_fixture_games)
      set_tests_properties(FixtureGame.${name} PROPERTIES
        ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;VY_FIXTURE_GAME=${name}")
    endif()
  endforeach()
endfunction()

# The fake game window and the live end-to-end scenarios under Wine.
if(WIN32)
  add_executable(fake_game tools/fake_game/fake_game_win32.cpp)
  target_link_libraries(fake_game PRIVATE tovra_detect gdi32 user32 shell32)
  tovra_warnings(fake_game)

  # The probe reads cell rectangles and grid settings through the client's own rules.
  target_link_libraries(panel_probe PRIVATE tovra_app ntdll)

  if(TOVRA_WIN32_TESTS)
    add_test(NAME wine_live_scenarios
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/wine/live_scenarios.sh $<TARGET_FILE:tovra>)
    set_tests_properties(wine_live_scenarios PROPERTIES TIMEOUT 400)
    # Calibration and the three hotkeys by real key presses and drags, at four
    # windowed game sizes and places.
    add_test(NAME wine_calibration_scenarios
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/wine/calibration_scenarios.sh $<TARGET_FILE:tovra>)
    set_tests_properties(wine_calibration_scenarios PROPERTIES TIMEOUT 500)
    # Two clients in one room against the native tovra-room, beside two fake games.
    add_test(NAME wine_room_scenarios
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/wine/room_scenarios.sh $<TARGET_FILE:tovra>)
    set_tests_properties(wine_room_scenarios PROPERTIES TIMEOUT 300)
    # One client's room dialog against tovra-room and a server that answers garbage.
    add_test(NAME wine_room_dialog_scenarios
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/wine/room_dialog_scenarios.sh $<TARGET_FILE:tovra>)
    set_tests_properties(wine_room_dialog_scenarios PROPERTIES TIMEOUT 200)
  endif()
endif()

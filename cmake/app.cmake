# The application shell's portable rules (state, status, ticks, command line,
# preview file) and the local-capture rules, over the room and panel libraries.
add_library(tovra_app STATIC
  src/app/display_settings.cpp
  src/app/command_line.cpp
  src/app/panel_start.cpp
  src/app/crash_report.cpp
  src/app/preview_bmp.cpp
  src/app/main_tick.cpp
  src/app/panel_window_rules.cpp
  src/capture/frame_hash.cpp
  src/capture/apply_detection.cpp
  src/capture/cue_overlay.cpp
  src/capture/game_capture.cpp
  src/capture/calibration.cpp
  src/capture/calibration_paint.cpp
  src/app/panel_click.cpp
  src/app/teammates.cpp
  src/app/room_dialog.cpp
  src/app/window_commands.cpp
  src/app/animation_tick.cpp
)
target_link_libraries(tovra_app PUBLIC tovra_core tovra_room tovra_panel)
if(WIN32)
  # The desktop, the cue window and the calibration overlay through user32/gdi32.
  target_sources(tovra_app PRIVATE
    src/capture/window_system_win32.cpp
    src/capture/cue_window_win32.cpp
    src/capture/calibration_window_win32.cpp
    src/app/room_dialog_win32.cpp)
  target_link_libraries(tovra_app PUBLIC gdi32 user32)
endif()
tovra_warnings(tovra_app)

if(NOT WIN32 AND NOT TOVRA_FUZZ)
  add_executable(tovra_app_tests
    src/app/app_rules_test.cpp
    src/app/main_tick_test.cpp
    src/capture/apply_detection_test.cpp
    src/capture/cue_overlay_test.cpp
    src/capture/game_capture_test.cpp
    src/capture/calibration_test.cpp
    src/app/panel_click_test.cpp
    src/app/window_commands_test.cpp
    src/app/animation_tick_test.cpp
    src/capture/frame_hash_test.cpp
    src/app/teammates_test.cpp
    src/app/room_dialog_test.cpp)
  target_link_libraries(tovra_app_tests PRIVATE tovra_app tovra_scene GTest::gtest_main)
  tovra_warnings(tovra_app_tests)
  gtest_discover_tests(tovra_app_tests DISCOVERY_TIMEOUT 60)
endif()

if(WIN32 AND TARGET gtest_main)
  add_executable(tovra_capture_win32_tests src/capture/window_system_win32_test.cpp)
  target_link_libraries(tovra_capture_win32_tests PRIVATE tovra_app gtest_main)
  tovra_warnings(tovra_capture_win32_tests)
  add_test(NAME capture_win32_desktop COMMAND tovra_capture_win32_tests)
endif()

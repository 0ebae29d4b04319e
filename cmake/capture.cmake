# Local capture: the game window, the picture hash, detection applied to the
# state, the cue over the game and calibration, with their Win32 windows.

add_library(tovra_capture STATIC
  src/capture/frame_hash.cpp
  src/capture/apply_detection.cpp
  src/capture/cue_overlay.cpp
  src/capture/game_capture.cpp
  src/capture/calibration.cpp
  src/capture/calibration_paint.cpp
)
target_link_libraries(tovra_capture PUBLIC tovra_panel)
tovra_warnings(tovra_capture)
if(WIN32)
  # The desktop, the cue window and the calibration overlay through user32/gdi32.
  target_sources(tovra_capture PRIVATE
    src/capture/window_system_win32.cpp
    src/capture/cue_window_win32.cpp
    src/capture/calibration_window_win32.cpp)
  target_link_libraries(tovra_capture PUBLIC gdi32 user32)
endif()

if(TOVRA_NATIVE_TESTS)
  tovra_add_gtest(tovra_capture_tests PREFIX Capture
    SOURCES src/capture/apply_detection_test.cpp src/capture/cue_overlay_test.cpp src/capture/game_capture_test.cpp
            src/capture/calibration_test.cpp src/capture/frame_hash_test.cpp
    LIBS tovra_capture tovra_scene)
endif()

if(TOVRA_WIN32_TESTS)
  tovra_add_gtest(tovra_capture_win32_tests WINE_TEST capture_win32_desktop
    SOURCES src/capture/window_system_win32_test.cpp
    LIBS tovra_capture)
endif()

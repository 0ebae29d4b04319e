# The application: start-up, settings, the shell's portable rules (state,
# status, ticks, clicks, the command line, the preview file), the room dialog,
# and tovra.exe with its Win32 shell and its scenarios under Wine.

add_library(tovra_app STATIC
  src/app/startup.cpp
  src/app/settings.cpp
  src/app/membership_memory.cpp
  src/app/platform_path.cpp
  src/app/room_server_command.cpp
  src/app/display_settings.cpp
  src/app/command_line.cpp
  src/app/panel_start.cpp
  src/app/crash_report.cpp
  src/app/preview_bmp.cpp
  src/app/main_tick.cpp
  src/app/panel_window_rules.cpp
  src/app/panel_click.cpp
  src/app/teammates.cpp
  src/app/room_dialog.cpp
  src/app/window_commands.cpp
  src/app/animation_tick.cpp
)
target_link_libraries(tovra_app PUBLIC tovra_capture)
tovra_warnings(tovra_app)
if(WIN32)
  target_sources(tovra_app PRIVATE
    src/app/settings_store_win32.cpp
    src/app/secret_sealer_win32.cpp
    src/app/room_dialog_win32.cpp)
  target_link_libraries(tovra_app PUBLIC shell32 crypt32 gdi32 user32)
endif()

if(TOVRA_NATIVE_TESTS)
  tovra_add_gtest(tovra_app_tests PREFIX App
    SOURCES src/app/startup_test.cpp src/app/settings_test.cpp src/app/membership_memory_test.cpp
            src/app/command_line_test.cpp src/app/panel_start_test.cpp src/app/preview_bmp_test.cpp
            src/app/panel_window_rules_test.cpp src/app/display_settings_test.cpp src/app/main_tick_test.cpp src/app/panel_click_test.cpp
            src/app/window_commands_test.cpp src/app/animation_tick_test.cpp src/app/teammates_test.cpp
            src/app/room_dialog_test.cpp
    LIBS tovra_app tovra_scene tovra_catalog_blob)
endif()

if(WIN32)
  # The shipped exe, and a variant of it with the test hooks (a broken catalog,
  # a crash on request) that the scenarios need and a player must never meet.
  foreach(variant tovra tovra_test)
    add_executable(${variant} WIN32 src/app/main_win32.cpp src/app/app_shell_win32.cpp src/app/main_window_win32.cpp
                   src/app/platform_path_dialog_win32.cpp src/app/crash_report_win32.cpp
                   src/app/diagnostic_log_win32.cpp ${TOVRA_RC})
    target_link_libraries(${variant} PRIVATE tovra_app comctl32 comdlg32 gdi32 msimg32 dbghelp)
    tovra_warnings(${variant})
    if(MINGW)
      # Keeps two imports of the static thread runtime out of the import table.
      target_sources(${variant} PRIVATE src/app/runtime_imports_win32.cpp)
    endif()
  endforeach()
  target_compile_definitions(tovra_test PRIVATE TOVRA_TEST_HOOKS)
  # Pokes the running panel from inside the Wine session for the scenario tests.
  add_executable(panel_probe tests/wine/panel_probe_win32.cpp)
  target_link_libraries(panel_probe PRIVATE shell32 user32)
  tovra_warnings(panel_probe)
endif()

if(TOVRA_WIN32_TESTS)
  # The adapters of every subsystem against the real Win32 calls.
  tovra_add_gtest(tovra_win32_tests WINE_TEST win32_adapters
    SOURCES src/detect/image_codec_win32_test.cpp src/catalog/embedded_catalog_win32_test.cpp
            src/catalog/hero_lookup_win32_test.cpp src/logmon/log_location_win32_test.cpp
            src/logmon/log_file_win32_test.cpp src/logmon/log_file_tail_win32_test.cpp
            src/app/settings_store_win32_test.cpp src/win32/window_base_win32_test.cpp ${TOVRA_RC}
    LIBS tovra_app tovra_scene)
  target_compile_definitions(tovra_win32_tests PRIVATE TOVRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # The settings file on a Western system, where the ANSI code page cannot
  # hold a Chinese folder name: a prefix of its own in another locale.
  add_test(NAME win32_settings_cp1252
    COMMAND env TOVRA_WINE_LOCALE=C.UTF-8 TOVRA_EXPECT_ACP=1252
            WINEPREFIX_OVERRIDE=${CMAKE_BINARY_DIR}/wine-cp1252
            bash ${CMAKE_SOURCE_DIR}/tests/wine/wine_run.sh $<TARGET_FILE:tovra_win32_tests> --gtest_filter=IniSettingsStore.*)
  # The real exe, driven like a user would from a command prompt.
  add_test(NAME wine_selftest_scenarios
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/wine/selftest_scenarios.sh $<TARGET_FILE:tovra>)
  add_test(NAME wine_session_scenarios
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/wine/session_scenarios.sh $<TARGET_FILE:tovra>)
  add_test(NAME wine_panel_scenarios
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/wine/panel_scenarios.sh $<TARGET_FILE:tovra>)
  add_test(NAME wine_crash_scenarios
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/wine/crash_scenarios.sh $<TARGET_FILE:tovra>)
  tovra_add_gtest(tovra_release_win32_tests WINE_TEST release_resources
    SOURCES src/app/release_resources_win32_test.cpp
    LIBS tovra_common version)
  target_compile_definitions(tovra_release_win32_tests PRIVATE TOVRA_EXE_PATH=L"$<TARGET_FILE:tovra>")
  add_dependencies(tovra_release_win32_tests tovra)
endif()

# The panel: layout, painting through the canvas port, the GDI canvas, and the
# branding data (logo and icon). Included at the end of the root CMakeLists.txt.

set(TOVRA_LOGO_PNG "${CMAKE_SOURCE_DIR}/assets/logo.png")
set(TOVRA_ICON_ICO "${CMAKE_SOURCE_DIR}/assets/tovra.ico")

# The process-wide state record and the few rules every subsystem above it
# shares (status lines, dropping the cue, the local pick).
add_library(tovra_state STATIC src/state/state_rules.cpp)
target_link_libraries(tovra_state PUBLIC tovra_core tovra_room)
tovra_warnings(tovra_state)

add_library(tovra_panel STATIC
  src/panel/panel_layout.cpp
  src/panel/room_view.cpp
  src/panel/paint_panel.cpp
  src/panel/paint_fingerprint.cpp
)
target_link_libraries(tovra_panel PUBLIC tovra_state tovra_core tovra_room)
tovra_warnings(tovra_panel)

if(WIN32)
  # The logo comes from the RCDATA resource of the executable's resource script.
  target_sources(tovra_panel PRIVATE src/panel/embedded_logo_win32.cpp src/panel/gdi_canvas_win32.cpp)
  target_link_libraries(tovra_panel PUBLIC gdi32 gdiplus user32)
  if(DEFINED TOVRA_RC)
    set_property(SOURCE ${TOVRA_RC} APPEND PROPERTY OBJECT_DEPENDS "${TOVRA_LOGO_PNG}" "${TOVRA_ICON_ICO}")
  endif()
else()
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/generated/embedded_logo_data.cpp
    COMMAND embed_blob ${TOVRA_LOGO_PNG} ${CMAKE_BINARY_DIR}/generated/embedded_logo_data.cpp EmbeddedLogoBlob
    DEPENDS embed_blob ${TOVRA_LOGO_PNG}
    COMMENT "Embedding the panel logo")
  add_library(tovra_logo_blob STATIC ${CMAKE_BINARY_DIR}/generated/embedded_logo_data.cpp)
  target_include_directories(tovra_logo_blob PRIVATE src)
  target_link_libraries(tovra_panel PUBLIC tovra_logo_blob)
endif()

# The branding generator; its output is committed under assets/.
if(NOT WIN32 AND TOVRA_TOOLS AND NOT TOVRA_FUZZ AND TOVRA_HAVE_SCENE)
  add_executable(gen_branding tools/gen_branding.cpp)
  target_link_libraries(gen_branding PRIVATE tovra_scene)
  target_include_directories(gen_branding SYSTEM PRIVATE ${STB_WRITE_DIR})
  tovra_warnings(gen_branding)
endif()

if(NOT WIN32 AND NOT TOVRA_FUZZ)
  add_executable(tovra_panel_tests
    src/panel/panel_layout_test.cpp
    src/panel/room_view_test.cpp
    src/panel/paint_panel_test.cpp
    src/panel/paint_fingerprint_test.cpp
  )
  target_link_libraries(tovra_panel_tests PRIVATE tovra_panel GTest::gtest_main)
  tovra_warnings(tovra_panel_tests)
  gtest_discover_tests(tovra_panel_tests TEST_PREFIX "Panel." DISCOVERY_TIMEOUT 60)
endif()

if(WIN32 AND TARGET gtest_main)
  # Carries the resource script so the logo resource is there to load.
  add_executable(tovra_panel_win32_tests src/panel/gdi_canvas_win32_test.cpp ${TOVRA_RC})
  target_link_libraries(tovra_panel_win32_tests PRIVATE tovra_panel gtest_main)
  tovra_warnings(tovra_panel_win32_tests)
  add_test(NAME panel_win32_canvas COMMAND tovra_panel_win32_tests)
endif()

if(WIN32)
  # A whole-panel paint under Wine, with and without the paint font cache.
  add_executable(paint_bench bench/wine/paint_bench_win32.cpp ${TOVRA_RC})
  target_include_directories(paint_bench PRIVATE src)
  target_link_libraries(paint_bench PRIVATE tovra_panel)
  tovra_warnings(paint_bench)
endif()

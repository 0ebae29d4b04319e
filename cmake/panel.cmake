# The panel: layout, painting through the canvas port, the GDI canvas, and the
# branding data (logo and icon).

set(TOVRA_LOGO_PNG "${CMAKE_SOURCE_DIR}/assets/logo.png")
set(TOVRA_ICON_ICO "${CMAKE_SOURCE_DIR}/assets/tovra.ico")

add_library(tovra_panel STATIC
  src/panel/panel_layout.cpp
  src/panel/room_view.cpp
  src/panel/paint_panel.cpp
  src/panel/paint_fingerprint.cpp
)
target_link_libraries(tovra_panel PUBLIC tovra_state)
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
  target_link_libraries(tovra_logo_blob PRIVATE tovra_common)
  target_link_libraries(tovra_panel PUBLIC tovra_logo_blob)
endif()

# The branding generator; its output is committed under assets/.
if(NOT WIN32 AND TOVRA_TOOLS AND NOT TOVRA_FUZZ AND TOVRA_HAVE_SCENE)
  add_executable(gen_branding tools/gen_branding.cpp)
  target_link_libraries(gen_branding PRIVATE tovra_scene)
  target_include_directories(gen_branding SYSTEM PRIVATE ${STB_WRITE_DIR})
  tovra_warnings(gen_branding)
endif()

if(TOVRA_NATIVE_TESTS)
  tovra_add_gtest(tovra_panel_tests PREFIX Panel
    SOURCES src/panel/panel_layout_test.cpp src/panel/room_view_test.cpp src/panel/paint_panel_test.cpp
            src/panel/paint_fingerprint_test.cpp
    LIBS tovra_panel)
endif()

if(TOVRA_WIN32_TESTS)
  # Carries the resource script so the logo resource is there to load.
  tovra_add_gtest(tovra_panel_win32_tests WINE_TEST panel_win32_canvas
    SOURCES src/panel/gdi_canvas_win32_test.cpp ${TOVRA_RC}
    LIBS tovra_panel)
endif()

if(WIN32)
  # A whole-panel paint under Wine, with and without the paint font cache.
  add_executable(paint_bench bench/wine/paint_bench_win32.cpp ${TOVRA_RC})
  target_include_directories(paint_bench PRIVATE src)
  target_link_libraries(paint_bench PRIVATE tovra_panel)
  tovra_warnings(paint_bench)
endif()

# The panel: layout, painting through the canvas port, the GDI canvas, and the
# branding data (logo and icon). Included at the end of the root CMakeLists.txt.

add_library(tovra_panel STATIC
  src/panel/panel_layout.cpp
  src/panel/room_view.cpp
)
target_link_libraries(tovra_panel PUBLIC tovra_core tovra_room)
tovra_warnings(tovra_panel)

# Candidate detection: the grid, the title band, the slots, the self-test, and
# image decoding (GDI+ in tovra.exe, stb and libjpeg natively).

add_library(tovra_detect STATIC
  src/detect/grid_geometry.cpp
  src/detect/trim_top_band.cpp
  src/detect/slot_detection.cpp
  src/detect/self_test.cpp
)
target_link_libraries(tovra_detect PUBLIC tovra_common)
tovra_warnings(tovra_detect)
if(WIN32)
  target_sources(tovra_detect PRIVATE src/detect/image_codec_win32.cpp)
  target_link_libraries(tovra_detect PUBLIC gdiplus ole32)
else()
  find_path(STB_INCLUDE_DIR stb/stb_image.h REQUIRED)
  target_include_directories(tovra_detect SYSTEM PRIVATE ${STB_INCLUDE_DIR})
  target_sources(tovra_detect PRIVATE src/detect/image_codec_stb.cpp)
  find_package(JPEG REQUIRED)
  target_link_libraries(tovra_detect PRIVATE JPEG::JPEG)
endif()

if(TOVRA_NATIVE_TESTS)
  tovra_add_gtest(tovra_detect_tests PREFIX Detect
    SOURCES src/detect/grid_geometry_test.cpp src/detect/trim_top_band_test.cpp src/detect/slot_detection_test.cpp
            src/detect/image_codec_test.cpp src/detect/self_test_test.cpp
    LIBS tovra_detect tovra_scene tovra_catalog_blob)
endif()

# Text conversion, the diagnostic log, path rules and the small value types
# every subsystem shares; on Windows also the resource reader under win32/.

add_library(tovra_common STATIC
  src/common/text_convert.cpp
  src/common/diagnostic_log.cpp
  src/common/path_normal.cpp
)
target_include_directories(tovra_common PUBLIC src)
# The one version number, for the title bar, the user agent and the resources.
configure_file(src/common/version.h.in ${CMAKE_BINARY_DIR}/generated/tovra_version.h @ONLY)
target_include_directories(tovra_common PUBLIC ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(tovra_common PUBLIC Threads::Threads)
tovra_warnings(tovra_common)
if(WIN32)
  target_compile_definitions(tovra_common PUBLIC UNICODE _UNICODE NOMINMAX)
  target_sources(tovra_common PRIVATE src/win32/resource_bytes.cpp)
endif()

if(TOVRA_NATIVE_TESTS)
  tovra_add_gtest(tovra_common_tests PREFIX Common
    SOURCES src/common/text_convert_test.cpp src/common/diagnostic_log_test.cpp
    LIBS tovra_common)
endif()

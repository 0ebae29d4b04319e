# The hero catalog: its blob, its tables and the portrait lookup. tovra.exe
# carries the blob as a resource, native programs as generated source.

add_library(tovra_catalog STATIC
  src/catalog/hero_catalog.cpp
  src/catalog/hero_tables.cpp
  src/catalog/hero_lookup.cpp
)
target_link_libraries(tovra_catalog PUBLIC tovra_detect)
tovra_warnings(tovra_catalog)
if(WIN32)
  target_sources(tovra_catalog PRIVATE src/catalog/embedded_catalog_win32.cpp)
else()
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/generated/embedded_catalog_data.cpp
    COMMAND embed_blob ${TOVRA_CATALOG_BLOB} ${CMAKE_BINARY_DIR}/generated/embedded_catalog_data.cpp
    DEPENDS embed_blob ${TOVRA_CATALOG_BLOB}
    COMMENT "Embedding the hero catalog")
  add_library(tovra_catalog_blob STATIC ${CMAKE_BINARY_DIR}/generated/embedded_catalog_data.cpp)
  target_link_libraries(tovra_catalog_blob PRIVATE tovra_common)
endif()

if(TOVRA_NATIVE_TESTS)
  tovra_add_gtest(tovra_catalog_tests PREFIX Catalog
    SOURCES src/catalog/hero_catalog_test.cpp src/catalog/hero_lookup_test.cpp
    LIBS tovra_catalog tovra_catalog_blob tovra_scene)
endif()

# The process-wide state record and the few rules every subsystem above it
# shares (status lines, dropping the cue, the local pick).
add_library(tovra_state STATIC src/state/state_rules.cpp)
target_link_libraries(tovra_state PUBLIC tovra_catalog tovra_room)
tovra_warnings(tovra_state)


if(TOVRA_NATIVE_TESTS)
  tovra_add_gtest(tovra_state_tests PREFIX State SOURCES src/state/state_rules_test.cpp LIBS tovra_state)
endif()

# Room sync: the shared wire format, the client's session and transports, and
# the room server tovra-room. Included at the end of the root CMakeLists.txt.

add_library(tovra_room STATIC
  src/room/wire_bytes.cpp
  src/room/member_state_wire.cpp
  src/room/room_request_wire.cpp
  src/room/room_response_wire.cpp
)
target_link_libraries(tovra_room PUBLIC tovra_core)
tovra_warnings(tovra_room)

if(NOT WIN32 AND NOT TOVRA_FUZZ)
  add_executable(tovra_room_tests
    src/room/room_wire_test.cpp
  )
  target_link_libraries(tovra_room_tests PRIVATE tovra_room GTest::gtest_main)
  tovra_warnings(tovra_room_tests)
  gtest_discover_tests(tovra_room_tests TEST_PREFIX "Room." DISCOVERY_TIMEOUT 60)
endif()

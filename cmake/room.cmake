# Room sync: the shared wire format, the client's session and transports, and
# the room server tovra-room.

add_library(tovra_room STATIC
  src/room/wire_bytes.cpp
  src/room/member_state_wire.cpp
  src/room/room_request_wire.cpp
  src/room/room_response_wire.cpp
  src/room/room_clock.cpp
  src/room/room_session.cpp
  src/room/room_worker.cpp
  src/room/local_member_state.cpp
  src/room/room_info_text.cpp
  src/room/room_url.cpp
)
target_link_libraries(tovra_room PUBLIC tovra_detect tovra_logmon)
tovra_warnings(tovra_room)

if(NOT WIN32)
  find_package(Boost 1.74 REQUIRED)
  find_package(OpenSSL REQUIRED)
  find_package(Threads REQUIRED)

  # Native HTTP(S) client with the platform transport's behaviour: tests and tools.
  add_library(tovra_room_native STATIC src/room/room_transport_beast.cpp)
  target_link_libraries(tovra_room_native PUBLIC tovra_room Boost::headers OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
  tovra_warnings(tovra_room_native)

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)

  add_library(tovra_room_server STATIC
    server/room_secrets.cpp
    server/room_record.cpp
    server/address_budget.cpp
    server/room_writers.cpp
    server/room_service.cpp
    server/memory_room_store.cpp
    server/redis_pipeline.cpp
    server/state_cache.cpp
    server/redis_room_store.cpp
    server/room_metrics.cpp
    server/tls_context.cpp
    server/access_log.cpp
    server/connection_admission.cpp
    server/http_wire.cpp
    server/expiry_sweep.cpp
    server/server_signals.cpp
    server/http_server.cpp
    server/server_config.cpp
  )
  target_include_directories(tovra_room_server PUBLIC server)
  target_link_libraries(tovra_room_server PUBLIC tovra_room Boost::headers OpenSSL::SSL OpenSSL::Crypto Threads::Threads
                        PkgConfig::HIREDIS)
  tovra_warnings(tovra_room_server)
  # GCC 12 takes Asio's recycled coroutine frames (its own operator new and
  # delete, through a thread-local cache) for a mismatched pair.
  target_compile_options(tovra_room_server PUBLIC $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Boost 1.74 looks for clang's coroutines only in <experimental/coroutine>,
    # which libstdc++ lacks; clang 14 has the standard ones, and so does GCC.
    target_compile_definitions(tovra_room_server PUBLIC BOOST_ASIO_HAS_CO_AWAIT=1 BOOST_ASIO_HAS_STD_COROUTINE=1)
    # Clang 14's check of indirect call types cannot place its data for coroutine frames
    # ("Cannot represent a difference across sections"); the other checks stay.
    target_compile_options(tovra_room_server PUBLIC -fno-sanitize=function)
  endif()
endif()

if(NOT WIN32 AND NOT TOVRA_FUZZ)
  add_executable(tovra-room server/main.cpp)
  target_link_libraries(tovra-room PRIVATE tovra_room_server)
  if(NOT TOVRA_SANITIZE)
    # With thousands of requests waiting at once, glibc's allocator spent a
    # fifth of each request walking and merging its free lists (coroutine
    # frames and buffers of 1-8 KB); jemalloc's size classes do not merge.
    # The sanitizers bring their own allocator, so that build keeps libc's.
    pkg_check_modules(JEMALLOC REQUIRED jemalloc)
    # Nothing calls it by name: only being loaded puts its malloc in front.
    target_link_libraries(tovra-room PRIVATE -Wl,--push-state,--no-as-needed ${JEMALLOC_LINK_LIBRARIES} -Wl,--pop-state)
  endif()
  tovra_warnings(tovra-room)

  tovra_add_gtest(tovra_room_tests PREFIX Room SOURCES
    src/room/room_wire_test.cpp
    src/room/cue_target_test.cpp
    src/room/room_session_test.cpp
    server/room_service_test.cpp
    server/address_budget_test.cpp
    src/room/local_member_state_test.cpp
    src/room/room_info_text_test.cpp
    server/http_server_test.cpp
    server/http_wire_test.cpp
    server/server_config_test.cpp
    server/state_cache_test.cpp
    server/connection_admission_test.cpp
    server/http_operations_test.cpp
    server/room_restart_test.cpp
    server/redis_pipeline_test.cpp
    server/work_slots_test.cpp
    server/stamp_batch_test.cpp
    server/event_turns_test.cpp
    server/test_redis.cpp
    LIBS tovra_room tovra_room_native tovra_room_server)
  add_test(NAME RoomServerScenarios COMMAND bash ${CMAKE_SOURCE_DIR}/tests/room/server_scenarios.sh $<TARGET_FILE:tovra-room>)
  # Two instances on one Redis behind nginx (nginx-light and redis-server from install_deps).
  add_test(NAME RoomClusterScenarios COMMAND bash ${CMAKE_SOURCE_DIR}/tests/room/cluster_scenarios.sh $<TARGET_FILE:tovra-room>)
endif()

if(WIN32)
  target_sources(tovra_room PRIVATE src/room/https_transport_win32.cpp)
  target_link_libraries(tovra_room PUBLIC winhttp)
  if(TOVRA_WIN32_TESTS)
    tovra_add_gtest(tovra_room_win32_tests SOURCES src/room/https_transport_win32_test.cpp LIBS tovra_room)
    # Needs the native tovra-room, which test.sh builds before the Windows preset.
    add_test(NAME room_win32_transport
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/room/run_win32_tests.sh ${CMAKE_SOURCE_DIR}
              $<TARGET_FILE:tovra_room_win32_tests>)
  endif()
endif()

if(TOVRA_FUZZ)
  add_executable(fuzz_room_response tests/room/fuzz_room_response.cpp)
  target_link_libraries(fuzz_room_response PRIVATE tovra_room)
  target_link_options(fuzz_room_response PRIVATE -fsanitize=fuzzer)
  add_executable(fuzz_room_request tests/room/fuzz_room_request.cpp)
  target_link_libraries(fuzz_room_request PRIVATE tovra_room_server)
  target_link_options(fuzz_room_request PRIVATE -fsanitize=fuzzer)
endif()

if(NOT WIN32 AND NOT TOVRA_FUZZ AND TOVRA_TOOLS)
  add_executable(room_service_bench bench/room/room_service_bench.cpp)
  target_link_libraries(room_service_bench PRIVATE tovra_room_server benchmark::benchmark)
  tovra_warnings(room_service_bench)
  add_executable(room_load bench/room/room_load.cpp)
  target_link_libraries(room_load PRIVATE tovra_room Boost::headers Threads::Threads)
  tovra_warnings(room_load)
  add_test(NAME room_load_settings COMMAND bash ${CMAKE_SOURCE_DIR}/tests/room/room_load_settings.sh $<TARGET_FILE:room_load>)
  add_executable(quiet_server bench/room/quiet_server.cpp)
  # The server's headers only: its event loop and the defaults it runs with.
  target_include_directories(quiet_server PRIVATE server)
  target_link_libraries(quiet_server PRIVATE Boost::headers Threads::Threads)
  tovra_warnings(quiet_server)
endif()

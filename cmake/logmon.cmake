# The platform's logs: where they are, their grammar, the session they tell,
# and the worker that follows them while the game runs.

add_library(tovra_logmon STATIC
  src/logmon/log_location.cpp
  src/logmon/log_file.cpp
  src/logmon/log_grammar.cpp
  src/logmon/log_records.cpp
  src/logmon/session_model.cpp
  src/logmon/game_session.cpp
  src/logmon/log_file_tail.cpp
  src/logmon/incremental_session_parser.cpp
  src/logmon/log_monitor.cpp
  src/logmon/session_report.cpp
)
target_link_libraries(tovra_logmon PUBLIC tovra_common)
tovra_warnings(tovra_logmon)
if(WIN32)
  target_sources(tovra_logmon PRIVATE src/logmon/log_platform_win32.cpp)
else()
  target_sources(tovra_logmon PRIVATE src/logmon/log_platform_native.cpp)
endif()

if(TOVRA_NATIVE_TESTS)
  tovra_add_gtest(tovra_logmon_tests PREFIX Logmon
    SOURCES src/logmon/log_location_test.cpp src/logmon/log_file_test.cpp src/logmon/log_grammar_test.cpp
            src/logmon/game_session_test.cpp src/logmon/log_monitor_test.cpp src/logmon/session_report_test.cpp
            src/logmon/simulated_game_test.cpp src/logmon/log_file_tail_test.cpp
            src/logmon/incremental_session_parser_test.cpp
    LIBS tovra_logmon tovra_logsim)
endif()

# The modem line parser: lines classified per second (parser alone) and SMS
# stored per second through one channel (bound by the table commits).
if(TARGET core_service AND TARGET modem_sim)
  quillmar_bench(bench_line_parser QT_MAIN
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/line_parser_bench.cpp
    LIBS core_service modem_sim Qt6::Core)
endif()

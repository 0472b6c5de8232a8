# The send queue through one simulated modem with every delay 0: Send rows
# confirmed (status 2) per second.
if(TARGET core_service AND TARGET modem_sim)
  quillmar_bench(bench_send_queue QT_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/send_queue_bench.cpp
    LIBS core_service modem_sim Qt6::Core Qt6::Sql)
endif()

# The service under traffic from eight simulated modems: unit messages
# stored per second and Send rows confirmed per second at the same time,
# line-to-commit latency, nothing lost; on SQLite and, with QUILLMAR_TEST_PG,
# on PostgreSQL.
if(TARGET core_service AND TARGET modem_sim)
  quillmar_bench(bench_core_traffic QT_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_traffic_bench.cpp
    LIBS core_service modem_sim Qt6::Core Qt6::Sql)
endif()

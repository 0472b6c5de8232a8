# A QUERY over a month of daily archives: time from the Manage row to the
# Response row, and the longest pause of the main thread meanwhile.
if(TARGET core_service)
  quillmar_bench(bench_command_query QT_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_query_bench.cpp
    LIBS core_service platform_archive Qt6::Core Qt6::Sql)
endif()

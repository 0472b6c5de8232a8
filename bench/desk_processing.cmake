# The desk's poll, subscription and hand-on of new rows on 1,000,000 rows.
if(TARGET desk_processing)
  quillmar_bench(bench_desk_processing
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/desk_processing_bench.cpp
    LIBS desk_processing core platform_tables Qt6::Core Qt6::Sql)
endif()

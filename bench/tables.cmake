quillmar_bench(bench_tables
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tables_receive.cpp
  LIBS core platform_tables Qt6::Core Qt6::Sql)

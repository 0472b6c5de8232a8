# The daily archive of 50,000 Receive rows: snapshot, LHA archive, read-back, clearing.
quillmar_bench(bench_daily_archive QT_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/daily_archive_bench.cpp
  LIBS core_service Qt6::Core Qt6::Sql)

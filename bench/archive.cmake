# The LHA writer against deflate at level 6 (zlib, as gzip -6 codes) on a table snapshot.
find_package(ZLIB REQUIRED)
quillmar_bench(bench_archive
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_bench.cpp
  LIBS platform_archive ZLIB::ZLIB Qt6::Core Qt6::Sql)

# The desk's abonent list filtered as one types, over 10,000 abonents.
if(TARGET desk_shell)
  quillmar_bench(bench_abonent_filter
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/abonent_filter_bench.cpp
    LIBS desk_shell core platform_tables Qt6::Core Qt6::Sql)
endif()

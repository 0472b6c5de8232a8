# The desk's dispatch of new rows into its received-messages and
# system-message windows, with the map locked for every row.
if(TARGET desk_dispatch)
  quillmar_bench(bench_desk_dispatch QT_WIDGETS_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/desk_dispatch_bench.cpp
    LIBS desk_dispatch platform_prompt)
endif()

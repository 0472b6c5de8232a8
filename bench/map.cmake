# The map: the base redraw, a pan of the cached base and a track added and
# painted, on a 1920 x 1080 picture; the fixture's shapefile writer makes the
# base map.
if(TARGET platform_map_view)
  quillmar_bench(bench_map QT_WIDGETS_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_bench.cpp
    LIBS platform_map_view platform_map_fixture Qt6::Gui Qt6::Widgets shp)
endif()

# The abonents' tracks: GPS blocks decoded, points appended to the tracks with
# the map locked, and a day's track point by point.
if(TARGET desk_tracks)
  quillmar_bench(bench_tracks QT_WIDGETS_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tracks_bench.cpp
    LIBS desk_tracks desk_protocol platform_map platform_prompt Qt6::Core)
endif()

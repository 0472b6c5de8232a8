if(TARGET core_modem)
  quillmar_bench(bench_modem
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/modem_codec_bench.cpp
    LIBS core_modem Qt6::Core)
endif()

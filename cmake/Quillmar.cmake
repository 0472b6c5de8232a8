# quillmar_test(<name> [RUN_SERIAL] SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest executable; every TEST in it becomes a CTest case.
function(quillmar_test name)
  cmake_parse_arguments(T "RUN_SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_RUN_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30 PROPERTIES ${props})
endfunction()

# quillmar_fuzz(<name> ENTRY <file> TEST <ctest name> CORPUS <dir>
#               REPLAY_LIBS <targets...> [SOURCES <files...>] [LIBS <targets...>])
# A fuzz entry (LLVMFuzzerTestOneInput) in two builds:
#  - <name>_replay, with the normal compiler: the CTest case <ctest name> runs
#    the checked-in corpus through it on every test run;
#  - <name>, the libFuzzer target, only with -DQUILLMAR_FUZZ=ON and clang:
#    the entry and SOURCES, linked with LIBS; in that build every target is
#    instrumented for coverage.
option(QUILLMAR_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(QUILLMAR_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "QUILLMAR_FUZZ needs clang; the fuzz targets are not built")
elseif(QUILLMAR_FUZZ)
  # Every library the fuzzers link carries the coverage instrumentation (and
  # the sanitizers), not only the entries: the fuzzer steers by the edges of
  # the code under test, and finds nothing to follow without them.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
function(quillmar_fuzz name)
  cmake_parse_arguments(F "" "ENTRY;TEST;CORPUS" "REPLAY_LIBS;SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${F_ENTRY} ${PROJECT_SOURCE_DIR}/cmake/FuzzReplayMain.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_REPLAY_LIBS})
  add_test(NAME ${F_TEST} COMMAND ${name}_replay ${F_CORPUS})
  if(QUILLMAR_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${F_ENTRY} ${F_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer
                                           -fno-sanitize-recover=undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
  endif()
endfunction()

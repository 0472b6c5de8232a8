# The idle core service: CPU share and resident memory of the real process.
quillmar_bench(bench_core_idle QT_MAIN SOURCES core_idle.cpp LIBS platform_service Qt6::Core)
target_compile_definitions(bench_core_idle PRIVATE CORE_QUILLMAR_PATH="$<TARGET_FILE:CoreQuillmar>")
add_dependencies(bench_core_idle CoreQuillmar)

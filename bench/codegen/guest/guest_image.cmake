# The codegen benchmark's CPU-bound guest program. The overlay loader's tests
# run it too, so both folders include this file and the first to do so
# defines the image: it is there with the tests or the benchmarks alone.
include_guard(GLOBAL)
qm_add_guest_image(NAME codegen_bench_cpu
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_start.s ${CMAKE_CURRENT_LIST_DIR}/cpu_work.c
                   LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/rom.ld CFLAGS -marm)

vastren_bench(history SOURCES ${CMAKE_CURRENT_LIST_DIR}/history_bench.cpp
                              ${PROJECT_SOURCE_DIR}/fuzz/sample_frames.cpp
              DEPS vastren_history vastren_contacts vastren_protocol)
target_include_directories(bench_history PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)

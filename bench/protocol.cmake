vastren_bench(protocol SOURCES ${CMAKE_CURRENT_LIST_DIR}/protocol_bench.cpp
                               ${PROJECT_SOURCE_DIR}/fuzz/sample_frames.cpp
              DEPS vastren_protocol)
target_include_directories(bench_protocol PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)

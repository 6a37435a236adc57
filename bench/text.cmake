vastren_bench(text SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp DEPS vastren_foundation)

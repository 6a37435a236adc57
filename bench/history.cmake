vastren_bench(history SOURCES ${CMAKE_CURRENT_LIST_DIR}/history_bench.cpp DEPS vastren_history)

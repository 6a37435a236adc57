vastren_bench(engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp DEPS vastren_session
              vastren_engine vastren_config)

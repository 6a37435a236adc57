vastren_bench(ui SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_paint_bench.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/window_bench_main.cpp
              DEPS vastren_ui vastren_phone_driver)

vastren_bench(ui SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_paint_bench.cpp
              DEPS vastren_ui vastren_phone_driver)

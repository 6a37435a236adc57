vastren_bench(chat SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_open_bench.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/window_bench_main.cpp
              DEPS vastren_ui vastren_phone_driver)

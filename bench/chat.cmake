vastren_bench(chat SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_open_bench.cpp
              DEPS vastren_ui vastren_phone_driver)

vastren_bench(contacts SOURCES ${CMAKE_CURRENT_LIST_DIR}/contacts_bench.cpp DEPS vastren_contacts)

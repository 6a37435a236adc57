# measure_startup: the client next to a minimal Qt window (start-up, memory with 1,000
# contacts, idle CPU). Run by hand; it needs Xvfb and xdotool and the test harness.
add_executable(measure_startup ${CMAKE_CURRENT_LIST_DIR}/measure_startup.cpp)
target_link_libraries(measure_startup PRIVATE vastren_options vastren_e2e)
target_compile_definitions(measure_startup PRIVATE
  VASTREN_MINIMAL_WINDOW="$<TARGET_FILE:minimal_window>")
add_dependencies(measure_startup minimal_window)

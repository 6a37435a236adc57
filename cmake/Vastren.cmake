# Shared compile settings and the helpers every subsystem uses.

add_library(vastren_options INTERFACE)
target_compile_options(vastren_options INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual)
if(VASTREN_WERROR)
  target_compile_options(vastren_options INTERFACE -Werror)
endif()
if(VASTREN_SANITIZE)
  target_compile_options(vastren_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vastren_options INTERFACE -fsanitize=address,undefined)
endif()
if(VASTREN_TSAN)
  target_compile_options(vastren_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vastren_options INTERFACE -fsanitize=thread)
endif()
target_include_directories(vastren_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

# vastren_library(name SOURCES a.cpp ... DEPS other_target ...)
# Declares the static library vastren_<name>.
function(vastren_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(vastren_${name} STATIC ${ARG_SOURCES})
  target_link_libraries(vastren_${name} PUBLIC vastren_options ${ARG_DEPS})
endfunction()

# vastren_test(name SOURCES a_test.cpp ... DEPS target ... [LABELS l ...])
# One GoogleTest executable per subsystem, registered with CTest.
function(vastren_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE vastren_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  include(GoogleTest)
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${name};${ARG_LABELS}"
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Registers the include-graph tests. Included after every folder is added, so that what
# each folder's library links can be written down for the check to compare with.
include(${CMAKE_CURRENT_LIST_DIR}/folder_graph.cmake)

set(_links "# What each folder's library links; written at configure time.\n")
foreach(_folder IN LISTS VASTREN_FOLDERS)
  set(_target ${VASTREN_FOLDER_TARGET_${_folder}})
  if(TARGET ${_target})
    get_target_property(_linked ${_target} LINK_LIBRARIES)
    if(NOT _linked)
      set(_linked "")
    endif()
    string(APPEND _links "set(\"VASTREN_LINKS_${_folder}\" \"${_linked}\")\n")
  endif()
endforeach()
set(_links_file ${PROJECT_BINARY_DIR}/folder_links.cmake)
file(CONFIGURE OUTPUT ${_links_file} CONTENT "${_links}" @ONLY)

set(_check ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)
add_test(NAME IncludeGraph.EveryCrossFolderIncludeIsDeclaredDownwardAndLinked
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DLINKS_FILE=${_links_file}
                 -P ${_check})
add_test(NAME IncludeGraph.FindsPlantedFaults
         COMMAND ${CMAKE_COMMAND} -DSELF_TEST_DIR=${PROJECT_BINARY_DIR}/include_check_fixture
                 -P ${_check})
set_tests_properties(IncludeGraph.EveryCrossFolderIncludeIsDeclaredDownwardAndLinked
                     IncludeGraph.FindsPlantedFaults PROPERTIES LABELS include_graph)

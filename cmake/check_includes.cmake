# Checks every include line of the source folders against cmake/folder_graph.cmake: an
# include that crosses folders must be declared there, must not point upward, and must be
# matched by a link between the two folders' libraries; Qt headers only in folders marked QT.
#   cmake -DSOURCE_DIR=<tree> [-DLINKS_FILE=<file>] -P check_includes.cmake
#   cmake -DSELF_TEST_DIR=<empty scratch folder> -P check_includes.cmake
# LINKS_FILE sets VASTREN_LINKS_<folder> to what that folder's library links (written at
# configure time); folders without an entry have no library in this build and are not
# checked for links. The self test plants faults in a small tree and expects each found.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/folder_graph.cmake)

# The declared folder that the directory `dir` (relative to src/) belongs to: the longest
# declared prefix. Empty when none is declared.
function(vastren_folder_of dir out)
  set(best "")
  foreach(folder IN LISTS VASTREN_FOLDERS)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" best_length)
    if(NOT folder STREQUAL "main" AND length GREATER best_length
       AND (dir STREQUAL folder OR dir MATCHES "^${folder}/"))
      set(best ${folder})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# The errors of the graph itself: an edge to an undeclared folder or to one declared later,
# and exceptions that are not upward edges.
function(vastren_check_graph graph_errors)
  set(found "")
  set(seen "")
  foreach(folder IN LISTS VASTREN_FOLDERS)
    foreach(dependency IN LISTS VASTREN_FOLDER_INCLUDES_${folder})
      if(NOT dependency IN_LIST seen)
        list(APPEND found "graph: ${folder} may include ${dependency}, which is not declared below it")
      endif()
    endforeach()
    list(APPEND seen ${folder})
  endforeach()
  foreach(edge IN LISTS VASTREN_UPWARD_EXCEPTIONS)
    string(REPLACE "->" ";" ends "${edge}")
    list(GET ends 0 from)
    list(GET ends 1 to)
    list(FIND VASTREN_FOLDERS "${from}" from_rank)
    list(FIND VASTREN_FOLDERS "${to}" to_rank)
    if(from_rank LESS 0 OR to_rank LESS_EQUAL from_rank)
      list(APPEND found "graph: the exception ${edge} is not an upward edge between declared folders")
    endif()
  endforeach()
  set(${graph_errors} "${found}" PARENT_SCOPE)
endfunction()

# The error for `file` (of folder `from`) including `path` (in folder `to`), if any.
function(vastren_check_edge file from to path out)
  set(error "")
  list(FIND VASTREN_FOLDERS "${from}" from_rank)
  list(FIND VASTREN_FOLDERS "${to}" to_rank)
  if(NOT to IN_LIST VASTREN_FOLDER_INCLUDES_${from})
    if("${from}->${to}" IN_LIST VASTREN_UPWARD_EXCEPTIONS)
      # Known; the link is still checked below.
    elseif(to_rank GREATER from_rank)
      set(error "${file}: ${from} includes ${path}, which points upward to ${to}")
    else()
      set(error "${file}: ${from} includes ${path}, but ${from} -> ${to} is not declared")
    endif()
  endif()
  if(NOT error AND DEFINED "VASTREN_LINKS_${from}"
     AND NOT VASTREN_FOLDER_TARGET_${to} IN_LIST "VASTREN_LINKS_${from}")
    set(error "${file}: ${from} includes ${path}, but ${VASTREN_FOLDER_TARGET_${from}} does not link ${VASTREN_FOLDER_TARGET_${to}}")
  endif()
  set(${out} "${error}" PARENT_SCOPE)
endfunction()

# Checks the tree at `root` (its src/ and resources/); sets `out` to the errors found and
# `used` to the exceptions that some include still needs.
function(vastren_check_tree root out used)
  vastren_check_graph(errors)
  file(GLOB_RECURSE sources RELATIVE ${root} ${root}/src/*.h ${root}/src/*.cpp
       ${root}/resources/*.h ${root}/resources/*.cpp)
  list(SORT sources)
  set(needed "")
  foreach(file IN LISTS sources)
    get_filename_component(dir "${file}" DIRECTORY)
    if(dir MATCHES "^resources(/|$)")
      set(from resources)
    elseif(dir STREQUAL "src")
      set(from main)
    else()
      string(REGEX REPLACE "^src/" "" dir "${dir}")
      vastren_folder_of("${dir}" from)
      if(NOT from)
        list(APPEND errors "${file}: its folder is not declared in cmake/folder_graph.cmake")
        continue()
      endif()
    endif()
    file(STRINGS ${root}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" path "${line}")
      if(path MATCHES "^(Q[A-Z][A-Za-z]*|Qt[A-Za-z]*/.*)\$")
        if("${from}" IN_LIST VASTREN_QT_EXCEPTIONS)
          list(APPEND needed "Qt in ${from}")
        elseif(NOT VASTREN_FOLDER_QT_${from})
          list(APPEND errors "${file}: ${from} includes the Qt header ${path}, which only folders marked QT may")
        endif()
        continue()
      endif()
      get_filename_component(target_dir "${path}" DIRECTORY)
      if(NOT target_dir)
        continue()  # the folder's own header, or a system one
      endif()
      vastren_folder_of("${target_dir}" to)
      if(NOT to OR to STREQUAL from)
        continue()
      endif()
      if("${from}->${to}" IN_LIST VASTREN_UPWARD_EXCEPTIONS)
        list(APPEND needed "${from}->${to}")
      endif()
      vastren_check_edge("${file}" "${from}" "${to}" "${path}" error)
      if(error)
        list(APPEND errors "${error}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${errors}" PARENT_SCOPE)
  set(${used} "${needed}" PARENT_SCOPE)
endfunction()

function(vastren_write_fixture root file text)
  get_filename_component(dir "${root}/${file}" DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${root}/${file} "${text}\n")
endfunction()

# Plants one fault of each kind next to includes that are fine, and expects exactly the
# faults to be reported.
function(vastren_self_test root)
  file(REMOVE_RECURSE ${root})
  set(VASTREN_UPWARD_EXCEPTIONS "")
  set(VASTREN_QT_EXCEPTIONS "")
  vastren_write_fixture(${root} src/foundation/text.h
                        "#pragma once\n#include \"platform/clock.h\"\n#include \"ui/main_wnd.h\"")
  vastren_write_fixture(${root} src/ui/qt/menus.cpp "#include \"ui/main_list.h\"\n#include <QMenu>")
  vastren_write_fixture(${root} src/engine/worker.cpp "#include <QThread>")
  vastren_write_fixture(${root} src/protocol/tlv.cpp "  #  include <engine/events.h>")
  vastren_write_fixture(${root} src/engine/sh.cpp "#include \"history/history.h\"")
  vastren_write_fixture(${root} src/network/bearer.cpp
                        "#include \"winsys/window_base.h\"\n#include \"protocol/tlv.h\"")
  vastren_write_fixture(${root} src/ui/chat_window.cpp
                        "#include \"ui/qt/menus.h\"\n// #include \"main.h\"\n#include <vector>")
  vastren_write_fixture(${root} src/gadgets/gadget.cpp "#include \"foundation/text.h\"")
  vastren_write_fixture(${root} src/main.cpp "#include \"ui/main_wnd.h\"\n#include <QApplication>")
  set(VASTREN_LINKS_network vastren_protocol)
  set(VASTREN_LINKS_ui vastren_ui_qt)
  set(VASTREN_LINKS_main vastren_platform)
  vastren_check_tree(${root} errors used)
  set(expected
      "src/engine/sh.cpp: engine includes history/history.h, but engine -> history is not declared"
      "src/engine/worker.cpp: engine includes the Qt header QThread, which only folders marked QT may"
      "src/foundation/text.h: foundation includes ui/main_wnd.h, which points upward to ui"
      "src/gadgets/gadget.cpp: its folder is not declared in cmake/folder_graph.cmake"
      "src/main.cpp: main includes ui/main_wnd.h, but vastren does not link vastren_ui"
      "src/network/bearer.cpp: network includes winsys/window_base.h, but vastren_network does not link vastren_winsys"
      "src/protocol/tlv.cpp: protocol includes engine/events.h, which points upward to engine"
      "src/ui/qt/menus.cpp: ui/qt includes ui/main_list.h, which points upward to ui")
  if(NOT errors STREQUAL expected)
    string(REPLACE ";" "\n  " errors "${errors}")
    message(FATAL_ERROR "The include check on planted faults reported:\n  ${errors}")
  endif()
  file(REMOVE_RECURSE ${root})
endfunction()

if(SELF_TEST_DIR)
  vastren_self_test(${SELF_TEST_DIR})
  return()
endif()
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> [-DLINKS_FILE=<file>] -P check_includes.cmake")
endif()
if(LINKS_FILE)
  include(${LINKS_FILE})
endif()
vastren_check_tree(${SOURCE_DIR} errors used)
foreach(edge IN LISTS VASTREN_UPWARD_EXCEPTIONS)
  if(NOT edge IN_LIST used)
    list(APPEND errors "cmake/folder_graph.cmake: no include needs the exception ${edge} any more; remove it")
  endif()
endforeach()
foreach(folder IN LISTS VASTREN_QT_EXCEPTIONS)
  if(NOT "Qt in ${folder}" IN_LIST used)
    list(APPEND errors "cmake/folder_graph.cmake: ${folder} includes no Qt header any more; remove its exception")
  endif()
endforeach()
if(errors)
  string(REPLACE ";" "\n  " errors "${errors}")
  message(FATAL_ERROR "Includes that do not follow the folder graph:\n  ${errors}")
endif()

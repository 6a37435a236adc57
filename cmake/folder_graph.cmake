# The declared folder graph: which source folder may include which, and the library that
# holds each folder. Folders are listed bottom first; a folder may include only folders
# listed before it, and of those only the ones it names. Every include that crosses
# folders must also be matched by a link from its folder's library to the other's. Only
# folders marked QT include Qt headers.
# cmake/check_includes.cmake holds the check; the include_graph tests run it.

macro(vastren_folder name)
  cmake_parse_arguments(_folder "QT" "TARGET" "INCLUDES" ${ARGN})
  list(APPEND VASTREN_FOLDERS ${name})
  set(VASTREN_FOLDER_TARGET_${name} ${_folder_TARGET})
  set(VASTREN_FOLDER_INCLUDES_${name} ${_folder_INCLUDES})
  set(VASTREN_FOLDER_QT_${name} ${_folder_QT})
endmacro()

set(VASTREN_FOLDERS "")
vastren_folder(platform   TARGET vastren_platform)
vastren_folder(foundation TARGET vastren_foundation INCLUDES platform)
vastren_folder(resources  TARGET vastren_resources)
vastren_folder(config     TARGET vastren_config     INCLUDES foundation platform)
vastren_folder(protocol   TARGET vastren_protocol   INCLUDES foundation platform)
vastren_folder(history    TARGET vastren_history    INCLUDES foundation platform)
vastren_folder(winsys     TARGET vastren_winsys     INCLUDES resources foundation platform)
vastren_folder(network    TARGET vastren_network
               INCLUDES winsys protocol foundation platform)
vastren_folder(engine     TARGET vastren_engine
               INCLUDES network winsys protocol foundation platform)
vastren_folder(contacts   TARGET vastren_contacts
               INCLUDES engine history config protocol foundation platform)
vastren_folder(session    TARGET vastren_session
               INCLUDES contacts engine network config protocol foundation platform)
vastren_folder(ui/qt      TARGET vastren_ui_qt QT
               INCLUDES network winsys config resources foundation platform)
vastren_folder(ui         TARGET vastren_ui
               INCLUDES ui/qt session contacts engine history winsys config protocol resources
                        foundation platform)
# src/main.cpp and anything else directly in src/.
vastren_folder(main       TARGET vastren QT
               INCLUDES ui ui/qt winsys config foundation platform)

# ---- Known exceptions, allowed until they are gone ----
# Upward edges as "from->to"; none now. The check reports an entry that nothing needs
# any more.
set(VASTREN_UPWARD_EXCEPTIONS "")
# Folders that still include Qt although they are not marked QT; none now.
set(VASTREN_QT_EXCEPTIONS "")

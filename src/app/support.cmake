# The version check and the modal dialog base, part of the support library.
target_sources(velmora_support PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/support_os_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support_dialog.cpp
)

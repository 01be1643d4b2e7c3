# Portable decisions of the Linux host.
tessary_unit_test(gtk_host_policy_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gtk_profile_dir_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gtk_desktop_theme_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gtk_window_geometry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gtk_window_commands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gtk_download_name_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gtk_load_error_page_test.cpp
  LIBS tessary_gtk_policy tessary_host_shared)

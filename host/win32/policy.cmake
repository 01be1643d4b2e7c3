# Portable decisions of the Windows host. Built on every platform: the Linux unit tests and the
# Windows executable share them.
add_library(tessary_win_policy STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../runtime_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../switch_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../profile_folder_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../win_theme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../dpi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../dpi_change.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../icon_convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tracking_size.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../shell_address.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../request_body.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../win_window_style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../trace_event.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../background_throttling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../browser_process_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../webview2_failure.cpp
)
target_include_directories(tessary_win_policy PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessary_win_policy PUBLIC nlohmann_json::nlohmann_json)
tessary_warnings(tessary_win_policy)

tessary_unit_test(tessary_win_policy_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/win_runtime_search_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_switch_line_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_window_policy_test.cpp
  LIBS tessary_win_policy)
tessary_unit_test(tessary_win_abi_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/win_webview2_abi_test.cpp
  LIBS tessary_win_policy)

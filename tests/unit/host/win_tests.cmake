tessary_unit_test(tessary_win_policy_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/win_runtime_search_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_switch_line_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_background_throttling_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_browser_process_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_window_policy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_address_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_dpi_change_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/held_reply_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_window_style_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_process_failure_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/menu_keys_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_document_scripts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_held_requests_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_webview_commands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_shared_profile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_failure_surface_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_taskbar_identity_test.cpp
  LIBS tessary_win_policy)
tessary_unit_test(tessary_win_abi_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/win_webview2_abi_test.cpp
  LIBS tessary_win_policy)

# The Windows build and its Wine + Xvfb tests (several minutes): only on request.
option(TESSARY_WINDOWS_TESTS "Register the Wine tests of the Windows build with ctest" OFF)
if(TESSARY_WINDOWS_TESTS)
  add_test(NAME windows_wine COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/run.sh)
  set_tests_properties(windows_wine PROPERTIES LABELS windows TIMEOUT 1800 SKIP_RETURN_CODE 77)
endif()

# The trace provider id is checked against an independent SHA-1 (nettle's).
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(NETTLE QUIET IMPORTED_TARGET nettle)
endif()
tessary_test_tool(nettle NETTLE_FOUND "Debian package nettle-dev")
if(NETTLE_FOUND)
  tessary_unit_test(tessary_win_trace_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/win_trace_event_test.cpp
    LIBS tessary_win_policy PkgConfig::NETTLE)
else()
  tessary_skipped_test(tessary_win_trace_tests "nettle missing: the trace provider id is not checked (install nettle-dev)")
  set_tests_properties(tessary_win_trace_tests PROPERTIES LABELS unit)
endif()

# The same declarations, and the hand-written ones beside them, against facts taken from the SDK's
# own header (kept beside the checkout, not in it).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME webview2_declarations_against_sdk
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/webview2_sdk_check.py
                 ${PROJECT_SOURCE_DIR})
set_tests_properties(webview2_declarations_against_sdk PROPERTIES LABELS unit SKIP_RETURN_CODE 77)
# The committed contract is what the generator writes from the interface list and those facts.
add_test(NAME webview2_abi_generated
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/webview2_generated_check.py
                 ${PROJECT_SOURCE_DIR})
set_tests_properties(webview2_abi_generated PROPERTIES LABELS unit SKIP_RETURN_CODE 77)

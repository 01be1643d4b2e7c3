# What both desktop hosts share: window geometry, the shell's own address, menus
# as native menus show them, the page for failed loads, and engine failures (the recovery policy
# and the shell's failure page). Built on every platform so their unit tests run anywhere.
# Included by host/CMakeLists.txt and by the Windows check project (tests/windows), which needs
# cmake/EmbedText.cmake and the `tessary_access` library first.

# The page for failed loads and the engine failure page, with the style they share.
tessary_embed_text(load_error_page_src ${CMAKE_CURRENT_LIST_DIR}/load_error_page.html
                   tessary::host::load_error_page_template)
tessary_embed_text(recovery_page_src ${CMAKE_CURRENT_LIST_DIR}/recovery_page.html
                   tessary::host::recovery_page_template)
tessary_embed_text(failure_page_style_src ${CMAKE_CURRENT_LIST_DIR}/failure_page.css
                   tessary::host::failure_page_style)

add_library(tessary_host_shared STATIC
  ${CMAKE_CURRENT_LIST_DIR}/window_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_address.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_error_page.cpp
  ${load_error_page_src}
  ${failure_page_style_src}
)
target_include_directories(tessary_host_shared PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessary_host_shared PUBLIC nlohmann_json::nlohmann_json
                      PRIVATE tessary_access)
tessary_warnings(tessary_host_shared)

add_library(tessary_host_recovery STATIC
  ${CMAKE_CURRENT_LIST_DIR}/engine_recovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recovery_page.cpp
  ${recovery_page_src}
)
target_include_directories(tessary_host_recovery PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessary_host_recovery PRIVATE tessary_host_shared)
tessary_warnings(tessary_host_recovery)

add_library(tessary_host_menu STATIC
  ${CMAKE_CURRENT_LIST_DIR}/menu_description.cpp
)
target_include_directories(tessary_host_menu PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessary_host_menu PUBLIC nlohmann_json::nlohmann_json)
tessary_warnings(tessary_host_menu)

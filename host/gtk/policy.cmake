# Portable decisions of the Linux host (profile folders, theme, window geometry, download
# names, the page for failed loads). Built on every platform so their unit tests run anywhere.
# The page for failed loads, and the style it shares with the engine failure page.
tessary_embed_text(load_error_page_src ${CMAKE_CURRENT_LIST_DIR}/../load_error_page.html
                   tessary::host::load_error_page_template)
tessary_embed_text(failure_page_style_src ${CMAKE_CURRENT_LIST_DIR}/../failure_page.css
                   tessary::host::failure_page_style)

add_library(tessary_host_desktop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../profile_dir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../desktop_theme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../window_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../gtk_window_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../download_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../load_error_page.cpp
  ${load_error_page_src}
  ${failure_page_style_src}
)
target_include_directories(tessary_host_desktop PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessary_host_desktop PUBLIC nlohmann_json::nlohmann_json
                      PRIVATE tessary_access)
tessary_warnings(tessary_host_desktop)

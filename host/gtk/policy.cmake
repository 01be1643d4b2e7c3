# Portable decisions of the Linux host (profile folders, theme, window geometry, download
# names, the page for failed loads). Built on every platform so their unit tests run anywhere.
set(load_error_page_src ${CMAKE_CURRENT_BINARY_DIR}/load_error_page_template.cpp)
add_custom_command(
  OUTPUT ${load_error_page_src}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_LIST_DIR}/../load_error_page.html
          -DOUT=${load_error_page_src} -DNAME=tessary::host::load_error_page_template
          -P ${CMAKE_CURRENT_LIST_DIR}/../embed_text.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../load_error_page.html
          ${CMAKE_CURRENT_LIST_DIR}/../embed_text.cmake
  COMMENT "Embedding the load error page template"
  VERBATIM)

add_library(tessary_host_desktop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../profile_dir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../desktop_theme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../window_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../gtk_window_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../download_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../load_error_page.cpp
  ${load_error_page_src}
)
target_include_directories(tessary_host_desktop PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessary_host_desktop PUBLIC nlohmann_json::nlohmann_json
                      PRIVATE tessary_access)
tessary_warnings(tessary_host_desktop)

# Portable decisions of the Linux host (profile folders, theme, window geometry, download
# names). Built on every platform so their unit tests run anywhere.
add_library(tessary_host_desktop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../profile_dir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../desktop_theme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../window_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../download_name.cpp
)
target_include_directories(tessary_host_desktop PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessary_host_desktop PUBLIC nlohmann_json::nlohmann_json)
tessary_warnings(tessary_host_desktop)

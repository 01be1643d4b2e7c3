# Engine failures: the recovery policy and the shell's failure page, shared by the GTK and Windows
# hosts. Built on every platform so their unit tests run anywhere.
set(recovery_page_src ${CMAKE_CURRENT_BINARY_DIR}/recovery_page_template.cpp)
add_custom_command(
  OUTPUT ${recovery_page_src}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_LIST_DIR}/recovery_page.html
          -DOUT=${recovery_page_src} -DNAME=tessary::host::recovery_page_template
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/recovery_page.html ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake
  COMMENT "Embedding the engine failure page template"
  VERBATIM)

add_library(tessary_host_recovery STATIC
  ${CMAKE_CURRENT_LIST_DIR}/engine_recovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recovery_page.cpp
  ${recovery_page_src}
)
target_include_directories(tessary_host_recovery PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessary_host_recovery PRIVATE tessary_host_desktop)
tessary_warnings(tessary_host_recovery)

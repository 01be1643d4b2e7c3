# Engine failures: the recovery policy and the shell's failure page, shared by the GTK and Windows
# hosts. Built on every platform so their unit tests run anywhere.
tessary_embed_text(recovery_page_src ${CMAKE_CURRENT_LIST_DIR}/recovery_page.html
                   tessary::host::recovery_page_template)

add_library(tessary_host_recovery STATIC
  ${CMAKE_CURRENT_LIST_DIR}/engine_recovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recovery_page.cpp
  ${recovery_page_src}
)
target_include_directories(tessary_host_recovery PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessary_host_recovery PRIVATE tessary_host_desktop)
tessary_warnings(tessary_host_recovery)

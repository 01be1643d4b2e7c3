# A text file compiled in as a std::string_view named <qualified name>; <source var> receives
# the generated source for a target's sources.
function(tessary_embed_text source_var file qualified_name)
  get_filename_component(stem ${file} NAME_WE)
  get_filename_component(ext ${file} LAST_EXT)
  string(REPLACE "." "" ext "${ext}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${stem}_${ext}_text.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${source} -DNAME=${qualified_name}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  set(${source_var} ${source} PARENT_SCOPE)
endfunction()

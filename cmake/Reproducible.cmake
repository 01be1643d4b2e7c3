# The same commit builds to the same bytes in any folder: paths the compiler records (__FILE__,
# debug information) are written relative to the source and build folders, and the Windows
# linker leaves the time of the link out of the PE header.
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=" "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
if(MINGW)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

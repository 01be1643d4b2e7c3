# The mitigations a distribution builds every program with, for every build of this tree: pages
# from the internet run inside the shipped programs, and the tests and benchmarks run the same
# code. TESSARY_HARDEN=OFF builds without them (to compare, or to show a check failing).
#
# Linux: what Debian's dpkg-buildflags gives with hardening=+all (stack protector, fortified libc
# calls, format checks, PIE, full RELRO with immediate binding), plus the stack clash and branch
# protection that newer Debian and Fedora releases add to the same set.
# Windows (mingw-w64): the stack protector and fortified calls come from libssp, which GCC links
# for them; the linker marks the image ASLR (with high-entropy addresses), NX and Terminal Server
# aware. Control-flow guard and shadow-stack compatibility need what Debian 12's mingw-w64 lacks
# (tools/pe-hardening.py says which).
option(TESSARY_HARDEN "Build with the distribution's hardening flags" ON)

if(TESSARY_HARDEN AND CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # At the link too: there the driver adds the library with the protector's handler (libssp)
  # where the C library does not carry it.
  add_link_options(-fstack-protector-strong)
  # Fortified calls need the optimiser (the C library's headers warn without it), and a sanitizer
  # build already checks every access, at a finer grain, in its own copies of those calls.
  if(TESSARY_SANITIZE STREQUAL "" AND NOT TESSARY_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  if(MINGW)
    add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat -Wl,--tsaware)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_compile_options(-fstack-clash-protection)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
      add_compile_options(-fcf-protection)
    endif()
    # PIE whatever the compiler's default (Debian's makes it already); shared libraries keep -fPIC.
    set(tessary_shared_library $<OR:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>,$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>>)
    add_compile_options($<$<NOT:${tessary_shared_library}>:-fPIE>)
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>
      -Wl,-z,relro -Wl,-z,now)
  endif()
endif()

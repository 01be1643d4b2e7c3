# Warnings are errors for the project's own targets only; third-party headers come in as SYSTEM.
function(tessary_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
    $<$<BOOL:${TESSARY_WERROR}>:-Werror>
    # GCC 12 reports impossible overlaps inside std::string at -O2 (a known false positive).
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

# Tools the test suites run on, all installed by tools/deps.sh. A suite whose tool is missing is
# still registered, as a test that prints the reason and exits 77, so ctest lists it as skipped
# rather than leaving it out. With CI=true in the environment deps.sh has run, so a missing tool
# is a broken machine: the configure step stops and names it.
set(TESSARY_PRETEND_MISSING "" CACHE STRING
    "Test tools to treat as missing (node;chromium;nettle), to see how the suites react")

# tessary_test_tool(<tool> <found-variable> <hint>): sets <found-variable> to FALSE when the tool
# is listed in TESSARY_PRETEND_MISSING; fails the configure under CI=true when it is not found.
function(tessary_test_tool tool found_var hint)
  if(tool IN_LIST TESSARY_PRETEND_MISSING)
    set(${found_var} FALSE PARENT_SCOPE)
    set(found FALSE)
  elseif(${found_var})
    set(found TRUE)
  else()
    set(found FALSE)
  endif()
  if(NOT found AND "$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "missing test tool: ${tool} (${hint}); CI=true runs every suite")
  endif()
endfunction()

# tessary_skipped_test(<name> <reason>): a test that reports itself skipped with the reason.
function(tessary_skipped_test name reason)
  add_test(NAME ${name} COMMAND sh -c "echo 'skipped: ${reason}'; exit 77")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  message(STATUS "${name} is registered as skipped: ${reason}")
endfunction()

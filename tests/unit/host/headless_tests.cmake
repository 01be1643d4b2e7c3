# The headless backend's own tests.
tessary_unit_test(headless_backend_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/headless_backend_test.cpp
  LIBS tessary_headless_backend)

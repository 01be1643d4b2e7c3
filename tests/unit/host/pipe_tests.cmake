# The pipe test host's simulated windows.
tessary_unit_test(pipe_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pipe_simulated_window_test.cpp
  LIBS tessary_pipe_backend)

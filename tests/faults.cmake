# The program under faults of its surroundings: data files that are FIFOs, folders or
# devices, the installed data folder, signals, a closed pipe, tight memory, a terminal.
grapher_test(pc_files_test pc_files_test.cpp)
if(TARGET grapher AND TARGET grapher_assets)
  grapher_test(e2e_faults_test e2e_faults_test.cpp)
  add_dependencies(e2e_faults_test grapher grapher_assets)
  # The window module: loaded only for a window, only from beside the binary.
  if(GRAPHER_HAVE_SDL)
    target_compile_definitions(e2e_faults_test PRIVATE GRAPHER_TEST_WINDOW=1)
    add_dependencies(e2e_faults_test grapher_window)
  endif()
endif()
# Signals to the window end it as a close does (under a private X server; 77 without Xvfb).
if(GRAPHER_HAVE_SDL AND TARGET grapher AND TARGET grapher_assets)
  add_test(NAME e2e_window_signals
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_window_signals.sh ${CMAKE_BINARY_DIR}/bin ${GRAPHER_RUN_DIR})
  set_tests_properties(e2e_window_signals PROPERTIES LABELS window SKIP_RETURN_CODE 77 TIMEOUT 120
    RUN_SERIAL TRUE)
endif()

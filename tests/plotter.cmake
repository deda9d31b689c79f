# Tests of the keyboard, the console and its commands, the plot, and the whole program.
grapher_test(key_test key_test.cpp)
grapher_test(console_test console_test.cpp)
grapher_test(concmd_test concmd_test.cpp)
grapher_test(plot_test plot_test.cpp)
grapher_test(loop_test loop_test.cpp)
# The whole program: the real grapher binary in a fresh directory with the built c.cf.
grapher_test(e2e_headless_test e2e_headless_test.cpp)
add_dependencies(e2e_headless_test grapher grapher_assets)
# The command line: -e texts, --shot pictures (read back with libpng), --version, input.
grapher_test(e2e_oneliner_test e2e_oneliner_test.cpp)
add_dependencies(e2e_oneliner_test grapher grapher_assets)
find_package(PNG REQUIRED)
target_link_libraries(e2e_oneliner_test PRIVATE PNG::PNG)
# The same program in its SDL window under a private X server (skipped, 77, without Xvfb).
if(GRAPHER_HAVE_SDL)
  add_test(NAME e2e_plotter_window
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_plotter_window.sh ${CMAKE_BINARY_DIR}/bin ${GRAPHER_RUN_DIR})
  set_tests_properties(e2e_plotter_window PROPERTIES LABELS window SKIP_RETURN_CODE 77 TIMEOUT 120)
  # Where the window sits on the screen, for each mode, scaled down, full screen, with a
  # window manager.
  add_test(NAME e2e_window_place
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_window_place.sh ${CMAKE_BINARY_DIR}/bin ${GRAPHER_RUN_DIR})
  set_tests_properties(e2e_window_place PROPERTIES LABELS window SKIP_RETURN_CODE 77 TIMEOUT 180)
  # Quick taps and fast typing, Esc, F12 and a German layout, read off statuses and files.
  add_test(NAME e2e_keys_window
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_keys_window.sh ${CMAKE_BINARY_DIR}/bin ${GRAPHER_RUN_DIR})
  set_tests_properties(e2e_keys_window PROPERTIES LABELS window SKIP_RETURN_CODE 77 TIMEOUT 180)
  # The window's life on a small screen: mapped once, shrunk to fit, drawing only changes,
  # ended from outside in one line.
  add_test(NAME e2e_window_life
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_window_life.sh ${CMAKE_BINARY_DIR}/bin ${GRAPHER_RUN_DIR})
  set_tests_properties(e2e_window_life PROPERTIES LABELS window SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()
# A window session recorded (keys and GIF), its key script replayed headless.
if(GRAPHER_HAVE_SDL)
  add_test(NAME e2e_record_window
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_record_window.sh ${CMAKE_BINARY_DIR}/bin ${GRAPHER_RUN_DIR})
  set_tests_properties(e2e_record_window PROPERTIES LABELS window SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
# Start-up on a machine without memory, and without its archive.
grapher_test(main_test main_test.cpp)
add_dependencies(main_test grapher_assets)
# Every module's reset against the values the process started with.
grapher_test(reset_test reset_test.cpp)
# Recording headless runs: --record's GIFs (read back with giflib and libpng) and
# --record-keys' scripts, replayed.
grapher_test(e2e_record_test e2e_record_test.cpp)
add_dependencies(e2e_record_test grapher grapher_assets)
find_package(GIF REQUIRED)
target_link_libraries(e2e_record_test PRIVATE PNG::PNG GIF::GIF)

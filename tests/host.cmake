# The host: key table, key scripts, options, renderer, and end-to-end runs of the probe
# program under the real host entry (headless here; the SDL window under Xvfb).
add_executable(host_probe host_probe_main.cpp)
target_link_libraries(host_probe PRIVATE grapher_host grapher_pc)

grapher_test(host_keytable_test host_keytable_test.cpp)
grapher_test(host_keyqueue_test host_keyqueue_test.cpp)
grapher_test(host_keyscript_test host_keyscript_test.cpp)
grapher_test(host_keyrecord_test host_keyrecord_test.cpp)
grapher_test(host_options_test host_options_test.cpp)
grapher_test(host_render_test host_render_test.cpp)
grapher_test(host_headless_test host_headless_test.cpp)
grapher_test(host_winfit_test host_winfit_test.cpp)
grapher_test(host_altenter_test host_altenter_test.cpp)
foreach(t host_keytable_test host_keyqueue_test host_keyscript_test host_keyrecord_test host_options_test
          host_render_test host_headless_test host_winfit_test host_altenter_test)
  target_link_libraries(${t} PRIVATE grapher_host)
endforeach()
# --record's GIFs are read back with giflib's own reader.
grapher_test(host_record_test host_record_test.cpp)
find_package(GIF REQUIRED)
target_link_libraries(host_record_test PRIVATE grapher_host GIF::GIF)
add_dependencies(host_headless_test host_probe)
# The --shot tests read the PNGs back.
find_package(PNG REQUIRED)
target_link_libraries(host_headless_test PRIVATE PNG::PNG)

# The window module's entry, loaded as the executable loads it.
if(GRAPHER_HAVE_SDL)
  grapher_test(host_winmodule_test host_winmodule_test.cpp)
  target_link_libraries(host_winmodule_test PRIVATE grapher_host ${CMAKE_DL_LIBS})
  target_compile_definitions(host_winmodule_test PRIVATE
    GRAPHER_WINDOW_MODULE="$<TARGET_FILE:grapher_window>")
  add_dependencies(host_winmodule_test grapher_window)
endif()

# The window under a private X server: skipped (77) only where Xvfb is not installed.
if(GRAPHER_HAVE_SDL)
  add_test(NAME host_window_e2e
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_window.sh ${CMAKE_BINARY_DIR}/bin/host_probe)
  set_tests_properties(host_window_e2e PROPERTIES LABELS window SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

# The real executable's host side, once the program exists.
if(TARGET grapher)
  grapher_test(host_entry_test host_entry_test.cpp)
  add_dependencies(host_entry_test grapher)
  if(TARGET grapher_assets)
    add_dependencies(host_entry_test grapher_assets)
  endif()
endif()

# A tiny X client for the window tests: the windows a program maps, and how often it draws.
find_package(X11 QUIET)
if(GRAPHER_HAVE_SDL AND X11_FOUND AND X11_Xdamage_FOUND)
  add_executable(x_watch x_watch_main.cpp)
  target_link_libraries(x_watch PRIVATE X11::X11 X11::Xdamage)
endif()

# The window's titles as the host words them, for the window tests (xvfb.sh) to find it by.
add_executable(window_title window_title_main.cpp)
target_link_libraries(window_title PRIVATE grapher_host grapher_pc)

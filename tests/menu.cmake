# Menus and text-mode output: the description rules and the runtime, a real description
# packed by the real arcmake, the machine's text screen, and the window showing it.
set(MENU_DATA ${CMAKE_CURRENT_SOURCE_DIR}/data/menu)
set(MENU_OUT ${CMAKE_CURRENT_BINARY_DIR}/menu)
set(MENU_ARCHIVE ${MENU_OUT}/menu.cf)
file(MAKE_DIRECTORY ${MENU_OUT})

# arcmake asks for the archive's name and reads FILELIST.TXT from its working directory; a
# missing file is reported with "Brak:", which fails the step.
add_custom_command(
  OUTPUT ${MENU_ARCHIVE}
  COMMAND sh -c "printf '%s\\n' \"$1\" | \"$2\" > \"$3\" && ! grep -q 'Brak:' \"$3\""
          pack ${MENU_ARCHIVE} $<TARGET_FILE:arcmake> ${MENU_OUT}/arcmake.log
  WORKING_DIRECTORY ${MENU_DATA}
  DEPENDS arcmake ${MENU_DATA}/FILELIST.TXT ${MENU_DATA}/menu.txt ${MENU_DATA}/cap.bmp
          ${MENU_DATA}/knob.bmp ${MENU_DATA}/on.bmp ${MENU_DATA}/off.bmp
  COMMENT "Packing the menu test archive with arcmake"
  VERBATIM)
add_custom_target(menu_archive DEPENDS ${MENU_ARCHIVE})

grapher_test(menu_test menu_test.cpp)
add_dependencies(menu_test menu_archive)
target_compile_definitions(menu_test PRIVATE MENU_ARCHIVE="${MENU_ARCHIVE}")

grapher_test(mcon_test mcon_test.cpp)

# The SDL window showing the text screen, under a private X server: skipped (77) only where
# Xvfb is not installed.
add_executable(mcon_probe mcon_probe_main.cpp)
target_link_libraries(mcon_probe PRIVATE grapher_prog grapher_host grapher_pc)
if(GRAPHER_HAVE_SDL)
  add_test(NAME mcon_window_e2e
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/mcon_window.sh ${CMAKE_BINARY_DIR}/bin/mcon_probe)
  set_tests_properties(mcon_window_e2e PROPERTIES LABELS window SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

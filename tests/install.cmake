# The installed tree and the Debian package, from this build: the manual pages as written
# (groff warns about nothing, and their examples do what they say), `cmake --install` into a
# temporary prefix with the installed grapher run from an empty directory, and `cpack -G DEB`
# with its control fields and files (and lintian on it).
if(DEFINED GRAPHER_MAN_DIR)
  add_test(NAME man_pages COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/man_pages.sh
           ${GRAPHER_MAN_DIR} ${CMAKE_BINARY_DIR}/bin ${GRAPHER_MAN_PAGES})
  set_tests_properties(man_pages PROPERTIES LABELS docs)
endif()
# The pages' EXAMPLES, run as they are written, in scratch folders with this build's programs.
if(DEFINED GRAPHER_MAN_DIR AND TARGET grapher AND TARGET grapher_assets)
  add_test(NAME man_examples COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/man_examples.sh
           ${GRAPHER_MAN_DIR} ${CMAKE_BINARY_DIR}/bin ${GRAPHER_RUN_DIR} ${CMAKE_SOURCE_DIR}
           ${GRAPHER_MAN_PAGES})
  set_tests_properties(man_examples PROPERTIES LABELS docs TIMEOUT 120)
endif()
if(TARGET grapher AND TARGET grapher_assets)
  add_test(NAME install_tree COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install_tree.sh
           ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  # A hardened build's package is also held to lintian's and Debian's hardening rules.
  set(hardened "")
  if(GRAPHER_HARDENED)
    set(hardened hardened)
  endif()
  add_test(NAME package_deb COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_deb.sh
           ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION} ${hardened})
  set_tests_properties(install_tree package_deb PROPERTIES LABELS install TIMEOUT 300)
endif()

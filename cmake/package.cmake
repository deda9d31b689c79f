# package.cmake -- the Debian package: `cpack -G DEB` over the install rules gives
# grapher_<version>_<arch>.deb (scripts/package.sh builds the Release configuration first).
# Shared-library dependencies come from dpkg-shlibdeps; seabios is named by hand, because
# ROMGLYPH opens SeaBIOS's VGA ROM by path and no library links it in.
set(CPACK_PACKAGE_NAME grapher)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "grapher developers <grapher@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive function plotter on a virtual DOS PC")
# The long description, below the summary line; lintian wants its lines under 80 columns
# (the blank dpkg puts before each counts); tests/package_deb.sh runs lintian on them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "grapher draws the graph of the expression you type in its drop-down
console, once for every screen column and again in every frame, so the curve
follows each key you press.  It was written for 32-bit protected-mode DOS and
VGA and runs on a virtual PC of its own, in a window or headless, where one
command line turns an expression into a PNG file.
.
The package holds the program, its resource archive and start-up scripts, the
manual pages, a desktop entry, and the six tools that prepare its resources
(arcmake, sheetpack, glyphbake, asmsplit, ROMGLYPH, mkempty).")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS seabios)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Every ELF file the package holds, whatever rule installed it, is stripped as Debian's
# dh_strip does, .comment and .note included (cmake/strip_elf.cmake, run on CPack's
# staging tree before it packs).
set(CPACK_GRAPHER_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_elf.cmake)

# The two documents Debian asks of every package, in its doc folder: the machine-readable
# copyright file, and the changelog, changelog.gz as lintian wants it of a native package
# (gzip -9n: the same text always gives the same bytes).
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/gen/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/gen/changelog.gz
  COMMAND gzip -9 -n -k -f changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/gen
  DEPENDS ${CMAKE_BINARY_DIR}/gen/changelog
  VERBATIM)
add_custom_target(grapher_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/gen/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/gen/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)

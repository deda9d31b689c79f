# ROMGLYPH: end-to-end runs of the real tool against SeaBIOS's VGA BIOS and made-up ROMs.
grapher_test(romglyph_test romglyph_test.cpp)
add_dependencies(romglyph_test ROMGLYPH)

# The table ROMGLYPH writes is compiled once, and never silently left out.
add_test(NAME font_table COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/font_table.sh ${CMAKE_SOURCE_DIR}
  ${CMAKE_CXX_COMPILER})

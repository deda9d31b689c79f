# ROMGLYPH: end-to-end runs of the real tool against SeaBIOS's VGA BIOS and made-up ROMs.
grapher_test(romglyph_test romglyph_test.cpp)
add_dependencies(romglyph_test ROMGLYPH)

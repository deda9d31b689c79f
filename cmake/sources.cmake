# sources.cmake -- the source lists of the program, the machine, the font table and the host,
# shared by the native build (CMakeLists.txt) and the page's (host/web/CMakeLists.txt), so
# the two never compile different files.  GRAPHER_ROOT must name the source tree.

# The program itself: every module of app/ expr/ gfx/ ui/ sys/.
file(GLOB GRAPHER_PROG_SOURCES CONFIGURE_DEPENDS
  ${GRAPHER_ROOT}/app/*.cpp ${GRAPHER_ROOT}/expr/*.cpp ${GRAPHER_ROOT}/gfx/*.cpp
  ${GRAPHER_ROOT}/ui/*.cpp ${GRAPHER_ROOT}/sys/*.cpp)

# The virtual PC behind the door.
file(GLOB GRAPHER_PC_SOURCES CONFIGURE_DEPENDS ${GRAPHER_ROOT}/pc/*.cpp)

# The 8x8 glyph table that the program and the machine's video ROM both use (grapher_font).
# It is ROMGLYPH's output, committed; without it every glyph would be blank.
if(NOT EXISTS ${GRAPHER_ROOT}/gfx/biosfont.h)
  message(FATAL_ERROR "gfx/biosfont.h is missing: ROMGLYPH writes it from a VGA BIOS image")
endif()
set(GRAPHER_FONT_SOURCES ${GRAPHER_ROOT}/common/font8x8.cpp)

# The screenshot writer's shared way of writing a file whole.
set(GRAPHER_OUTFILE_SOURCES ${GRAPHER_ROOT}/common/outfile.cpp)

# The host parts every front end uses: entry, options, the key table and delivery, the
# renderer and the key-script feeder.
set(GRAPHER_HOST_SOURCES
  ${GRAPHER_ROOT}/host/host.cpp
  ${GRAPHER_ROOT}/host/options.cpp
  ${GRAPHER_ROOT}/host/optiontable.cpp
  ${GRAPHER_ROOT}/host/keytable.cpp
  ${GRAPHER_ROOT}/host/keyqueue.cpp
  ${GRAPHER_ROOT}/host/keyrecord.cpp
  ${GRAPHER_ROOT}/host/render.cpp
  ${GRAPHER_ROOT}/host/headless/keyscript.cpp)
# Native only: the window's fit and Alt+Enter helpers, --shot with its PNG writer and
# --record with its GIF writer (the page's emscripten has neither libpng nor giflib).
set(GRAPHER_HOST_NATIVE_SOURCES
  ${GRAPHER_ROOT}/host/winfit.cpp
  ${GRAPHER_ROOT}/host/altenter.cpp
  ${GRAPHER_ROOT}/host/headless/shot.cpp
  ${GRAPHER_ROOT}/host/headless/png.cpp
  ${GRAPHER_ROOT}/host/record.cpp)
# Native only, when SDL2 is found: the window, as the executable sees it (its loader) and
# as the module sdlwindow.so that only a window run loads (the window with the stateless
# helpers it draws and fits with).
set(GRAPHER_HOST_SDL_SOURCES ${GRAPHER_ROOT}/host/winload.cpp)
set(GRAPHER_WINDOW_MODULE_SOURCES
  ${GRAPHER_ROOT}/host/sdl/window.cpp
  ${GRAPHER_ROOT}/host/sdl/winmodule.cpp
  ${GRAPHER_ROOT}/host/winfit.cpp
  ${GRAPHER_ROOT}/host/altenter.cpp
  ${GRAPHER_ROOT}/host/render.cpp)
# The page's own front end.
set(GRAPHER_HOST_WEB_SOURCES
  ${GRAPHER_ROOT}/host/web/webfront.cpp
  ${GRAPHER_ROOT}/host/web/main.cpp)

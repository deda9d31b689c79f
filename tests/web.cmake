# The web front end: its browser-free half as a unit test, and the page end to end in
# headless Chromium (label web).  The browser test builds the page first with
# scripts/web.sh into <build>/web, reusing this build's archive, so it needs emscripten,
# Node.js, Chromium and npm; it is skipped (77) only where they cannot be installed.
grapher_test(host_webfront_test host_webfront_test.cpp ${CMAKE_SOURCE_DIR}/host/web/webfront.cpp)
target_link_libraries(host_webfront_test PRIVATE grapher_host)

# The page is the same whatever the native build's sanitizers: the browser test runs once,
# from the plain build.
if(NOT GRAPHER_SANITIZE AND TARGET grapher AND TARGET grapher_assets)
  add_test(NAME web_e2e
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/web/run_e2e.sh ${CMAKE_BINARY_DIR})
  # 900 s: before the browser's runs at each screen size it may install emscripten, Chromium
  # and the DevTools client, and it compiles the page to WebAssembly.
  set_tests_properties(web_e2e PROPERTIES LABELS web SKIP_RETURN_CODE 77 TIMEOUT 900)
endif()

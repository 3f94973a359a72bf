# The tablet page in Debian's headless chromium, driven by selenium, against the real server on
# loopback: once on the files and once on the test server.
find_program(ZAVO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ZAVO_CHROMIUM chromium)
find_program(ZAVO_CHROMEDRIVER chromedriver)
find_program(ZAVO_OPENSSL openssl)
if(ZAVO_SYSTEM_PYTHON AND ZAVO_CHROMIUM AND ZAVO_CHROMEDRIVER AND ZAVO_OPENSSL)
    foreach(store files server)
        add_test(NAME tst_tablet_${store}
                 COMMAND ${ZAVO_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tablet/tablet_browser.py
                         --host $<TARGET_FILE:zavo_tablethost> --store ${store})
        set_tests_properties(tst_tablet_${store} PROPERTIES TIMEOUT 300 SKIP_REGULAR_EXPRESSION "skipped")
    endforeach()
else()
    message(STATUS "The tablet page's browser tests need python3-selenium, chromium and chromium-driver")
endif()

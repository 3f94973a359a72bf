# The logo tool, the skin files, the theme confirmation window and the about window.
if(TARGET zavologo)
    # The reports read what the tool writes; the test checks both ends of that hand-over.
    zavo_test(tst_picstore LIBS zavologo zavoreports)
endif()
zavo_test(tst_frmskin LIBS zavoforms)
zavo_test(tst_about LIBS zavoforms)
zavo_test(tst_skinfiles LIBS zavoskins)
target_compile_definitions(tst_skinfiles PRIVATE ZAVO_TEST_BIN_DIR="${ZAVO_BIN_DIR}")

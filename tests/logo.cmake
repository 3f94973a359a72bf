# The skin files' test reads them beside the built programs.
target_compile_definitions(tst_skinfiles PRIVATE ZAVO_TEST_BIN_DIR="${ZAVO_BIN_DIR}")

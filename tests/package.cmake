# The programs as a user starts them.
target_compile_definitions(tst_programs PRIVATE ZAVO_PROGRAM_ZAVO="$<TARGET_FILE:Zavo>"
                                                ZAVO_PROGRAM_UPDATER="$<TARGET_FILE:zavoupdate>"
                                                ZAVO_PROGRAM_LOGO="$<TARGET_FILE:picstore>")
add_dependencies(tst_programs Zavo zavoupdate picstore)

# The modes of what the real program writes at its start.
target_compile_definitions(tst_privacy PRIVATE ZAVO_BIN="$<TARGET_FILE:Zavo>")
add_dependencies(tst_privacy Zavo)

# Private files, erased deletions, sealed backups and the backup's soundness check.
zavo_test(tst_filesoundness LIBS zavoforms)
zavo_test(tst_sealedbackup LIBS zavoforms)
zavo_test(tst_privacy LIBS zavoforms)
# The modes of what the real program writes at its start.
target_compile_definitions(tst_privacy PRIVATE ZAVO_BIN="$<TARGET_FILE:Zavo>")
add_dependencies(tst_privacy Zavo)
zavo_test(tst_dailybackup LIBS zavoforms)

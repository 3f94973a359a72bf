# Private files, erased deletions, sealed backups and the backup's soundness check.
zavo_test(tst_filesoundness LIBS zavoforms)
zavo_test(tst_sealedbackup LIBS zavoforms)

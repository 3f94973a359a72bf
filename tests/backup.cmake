# Backup module, exit confirmation and backup window.
zavo_test(tst_filecopy LIBS zavomodules)
zavo_test(tst_frmbackup LIBS zavoforms)
zavo_test(tst_exitpro LIBS zavoforms)

# Backup module, exit confirmation and backup window.
zavo_test(tst_filecopy LIBS zavomodules)

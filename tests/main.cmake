zavo_test(tst_frm1 LIBS zavoforms)
zavo_test(tst_codeproposal LIBS zavomodules)

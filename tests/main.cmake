zavo_test(tst_frm1 LIBS zavoforms)
zavo_test(tst_codeproposal LIBS zavomodules)
zavo_test(tst_questionnaire LIBS zavoforms)
zavo_test(tst_scoring LIBS zavoforms)

# The scoring key, the group figures and the comparison, on Qt Core alone.
zavo_test(tst_analysis NO_WIDGETS LIBS zavoanalysis)
# Results over time and across groups: score history, group statistics, SPSS export.
zavo_test(tst_scorehistory LIBS zavoforms)
zavo_test(tst_groupstatistics LIBS zavoforms)
# The two-group comparison, against hand-worked figures and GNU PSPP.
zavo_test(tst_groupcomparison LIBS zavoforms)
# Reads the SPSS files back with GNU PSPP (Debian: pspp).
zavo_test(tst_spssexport LIBS zavoreports)
zavo_test(tst_subjectselection LIBS zavoforms)
zavo_test(tst_readfailures LIBS zavoforms)
zavo_test(tst_previewowners LIBS zavoforms)
# The statistics without data: reliability, reliable change, ranks and two-group tests.
zavo_test(tst_measures NO_WIDGETS LIBS zavoanalysis)

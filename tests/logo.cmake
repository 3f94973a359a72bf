# The logo tool, the skin files, the theme confirmation window and the about window.
if(TARGET zavologo)
    zavo_test(tst_picstore LIBS zavologo)
endif()

# The result reports: gathering, layouts, renderer, preview and exports.
zavo_test(tst_reports LIBS zavoreports)

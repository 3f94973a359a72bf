# The audit trail as the clinic reads it: the audit window, its print and its CSV file.
zavo_test(tst_auditwindow LIBS zavoforms)

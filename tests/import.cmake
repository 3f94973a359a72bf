# The import of Access (Jet 4) files reads the test files kept beside the tests.
zavo_test(tst_jetreader LIBS zavoimport)
target_compile_definitions(tst_jetreader PRIVATE ZAVO_JET_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/jet")
zavo_test(tst_importpreview LIBS zavoimport)
target_compile_definitions(tst_importpreview PRIVATE ZAVO_JET_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/jet")
# The guide's picture of the import shows the test files' clinic.
target_compile_definitions(zavo_guideshots PRIVATE ZAVO_JET_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/jet")
zavo_test(tst_importwindow LIBS zavoforms)
target_compile_definitions(tst_importwindow PRIVATE ZAVO_JET_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/jet")
# The second copy of the program imports too, to be killed half way.
target_link_libraries(zavo_secondcopy PRIVATE zavoimport)
zavo_test(tst_jetimport LIBS zavoimport zavoreports)
target_compile_definitions(tst_jetimport PRIVATE ZAVO_JET_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/jet")
# The import and a tablet's run through every door, on the server also as a workstation's role.
zavo_test(tst_workstationwrites LIBS zavoforms)
target_compile_definitions(tst_workstationwrites PRIVATE ZAVO_JET_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/jet")

# The import's tests read the Access (Jet 4) test files kept beside the tests.
target_compile_definitions(tst_jetreader PRIVATE ZAVO_JET_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/jet")
target_compile_definitions(tst_importpreview PRIVATE ZAVO_JET_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/jet")
# The guide's picture of the import shows the test files' clinic.
target_compile_definitions(zavo_guideshots PRIVATE ZAVO_JET_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/jet")
target_compile_definitions(tst_importwindow PRIVATE ZAVO_JET_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/jet")
# The second copy of the program imports too, to be killed half way.
target_link_libraries(zavo_secondcopy PRIVATE zavoimport)
target_compile_definitions(tst_jetimport PRIVATE ZAVO_JET_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/jet")
target_compile_definitions(tst_workstationwrites PRIVATE ZAVO_JET_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/jet")

# The updater's tests: the downloader, the updater window and the update check.
add_library(zavohttpserver STATIC support/LocalHttpServer.cpp support/LocalHttpServer.h)
target_include_directories(zavohttpserver PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(zavohttpserver PUBLIC zavo_flags Qt6::Network)

zavo_test(tst_downloader LIBS zavoupdater zavohttpserver)
zavo_test(tst_updater LIBS zavoupdater zavohttpserver PkgConfig::SODIUM)
zavo_test(tst_updatecheck LIBS zavoforms zavohttpserver)

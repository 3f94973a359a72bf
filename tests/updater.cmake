# The updater's tests: the downloader, the updater window and the update check.
add_library(zavohttpserver STATIC support/LocalHttpServer.cpp support/LocalHttpServer.h)
target_include_directories(zavohttpserver PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(zavohttpserver PUBLIC zavo_flags Qt6::Network)

zavo_test(tst_downloader LIBS zavoupdater zavohttpserver)
zavo_test(tst_updater LIBS zavoupdater zavohttpserver PkgConfig::SODIUM)
zavo_test(tst_updatecheck LIBS zavoforms zavohttpserver)
# The publisher's script, which the updater's test signs releases with.
find_program(ZAVO_OPENSSL openssl REQUIRED)
target_compile_definitions(tst_updater PRIVATE ZAVO_SIGN_RELEASE="${CMAKE_SOURCE_DIR}/scripts/sign-release")

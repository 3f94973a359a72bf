# The publisher's script, which the updater's test signs releases with.
find_program(ZAVO_OPENSSL openssl REQUIRED)
target_compile_definitions(tst_updater PRIVATE ZAVO_SIGN_RELEASE="${CMAKE_SOURCE_DIR}/scripts/sign-release")

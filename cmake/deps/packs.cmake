# Archives and resource files: zip packs through minizip, inflate through zlib; whole deflated
# entries inflate through libdeflate.
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
target_link_libraries(platform PUBLIC PkgConfig::MINIZIP PkgConfig::ZLIB PkgConfig::LIBDEFLATE)

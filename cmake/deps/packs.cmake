# Archives and resource files: zip packs through minizip, inflate through zlib.
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
target_link_libraries(platform PUBLIC PkgConfig::MINIZIP PkgConfig::ZLIB)

# Picture codecs: libpng (with zlib for CgBI pictures), libjpeg, and libsquish for DXT pixels.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
# Debian's libsquish.pc names an empty prefix: find the header and library directly.
find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(SQUISH_LIBRARY squish REQUIRED)
target_include_directories(platform PRIVATE ${SQUISH_INCLUDE_DIR})
target_link_libraries(platform PUBLIC PkgConfig::PNG PkgConfig::JPEG PkgConfig::ZLIB ${SQUISH_LIBRARY})
# The cursor stand-in reads the PNG pictures of ".cur" files.
target_link_libraries(compat PRIVATE PkgConfig::PNG)

# Start-up: the game description is XML, read with pugixml.
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
target_link_libraries(core PRIVATE PkgConfig::PUGIXML)

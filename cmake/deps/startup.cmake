# Start-up: the game description is XML, read with pugixml. Debian's static archive is linked
# rather than the shared library: the readers of saves, stores and credits make a few library
# calls per node, and inside a shared library every such call (and every call the library makes
# to its own exported functions) goes through the procedure linkage table.
find_package(pugixml CONFIG REQUIRED)
target_link_libraries(core PRIVATE pugixml::static)

# The Direct3D 9 stand-in draws with OpenGL (the legacy GL library for the 2.1
# compatibility entry points; newer ones are loaded through SDL).
set(OpenGL_GL_PREFERENCE LEGACY)
find_package(OpenGL REQUIRED)
target_link_libraries(compat PRIVATE OpenGL::GL)
# The window stand-in asks the X server for the size it really gave a window (SDL takes the
# size it asked for as given).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(compat PRIVATE PkgConfig::X11)

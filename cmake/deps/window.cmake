# The Direct3D 9 stand-in draws with OpenGL (the legacy GL library for the 2.1
# compatibility entry points; newer ones are loaded through SDL).
set(OpenGL_GL_PREFERENCE LEGACY)
find_package(OpenGL REQUIRED)
target_link_libraries(compat PRIVATE OpenGL::GL)

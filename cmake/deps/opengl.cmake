# The OpenGL renderer twin (platform/graphics/opengl) calls OpenGL itself (the legacy GL
# library for the 1.1 entry points; newer ones come through SDL's loader in compat/gl).
set(OpenGL_GL_PREFERENCE LEGACY)
find_package(OpenGL REQUIRED)
target_link_libraries(platform PRIVATE OpenGL::GL)

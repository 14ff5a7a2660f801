// The OpenGL renderer's window record (see KGLWindow.h).
#include "platform/graphics/opengl/KGLWindow.h"

#include "compat/gl/GLExtensions.h"
#include "platform/graphics/opengl/KGraphicGL.h"
#include "platform/graphics/opengl/KPixelShaderGL.h"

// Keeps one process-wide record of the OpenGL context and applies the state that depends on it:
// viewport, scissor, projection and shader program. attach must succeed first, since
// restoreWindowDrawing and setPixelShader do nothing without a context. Render targets change the
// same drawing size and target flag, and hand back through restoreWindowDrawing followed by
// resetWorldView, which picks its vertical direction from that flag.
KGLWindow& KGLWindow::get() {
    static KGLWindow window;
    return window;
}

bool KGLWindow::attach(int width, int height) {
    if (width <= 0 || height <= 0 || !compat::gl::loadEntryPoints())
        return false;
    deviceContext = wglGetCurrentDC();
    renderingContext = wglGetCurrentContext();
    if (!deviceContext || !renderingContext)
        return false;
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    nonSquareTextures = compat::gl::hasExtension("GL_ARB_texture_rectangle") ||
                        compat::gl::hasExtension("GL_NV_texture_rectangle") ||
                        compat::gl::hasExtension("GL_EXT_texture_rectangle");
    pixelBuffers = gl.hasFramebuffers();
    multitexture = gl.activeTexture && gl.clientActiveTexture;
    shaders = gl.hasGlsl() && gl.hasFragmentPrograms();
    bufferObjects = gl.hasBufferObjects();
    gameWidth = width;
    gameHeight = height;
    viewportX = viewportY = 0;
    viewportWidth = width;
    viewportHeight = height;
    letterBoxed = scaled = false;
    drawingIntoTarget = false;
    // Sets the drawing size, which resetWorldView below turns into the projection.
    restoreWindowDrawing();
    currentShader = nullptr;
    rebindPixelShader();
    KGraphicGL::attachDrawingState();
    resetWorldView(false);
    return true;
}

void KGLWindow::detach() {
    // The shader is unbound and the state cache reset while the context is still recorded;
    // clearing the record first would skip both.
    if (attached())
        setPixelShader(nullptr);
    KGraphicGL::attachDrawingState();
    *this = KGLWindow();
}

void KGLWindow::setViewport(int x, int y, int width, int height, bool withLetterBox) {
    viewportX = x;
    viewportY = y;
    viewportWidth = width;
    viewportHeight = height;
    letterBoxed = withLetterBox;
    scaled = width != gameWidth || height != gameHeight;
    // During drawing into a target the values are only stored; restoreWindowDrawing applies them
    // when the target is finished.
    if (!drawingIntoTarget)
        restoreWindowDrawing();
}

void KGLWindow::restoreWindowDrawing() {
    if (!attached())
        return;
    wglMakeCurrent(deviceContext, renderingContext);
    drawingIntoTarget = false;
    drawingWidth = gameWidth;
    drawingHeight = gameHeight;
    glViewport(viewportX, viewportY, viewportWidth, viewportHeight);
    if (letterBoxed) {
        glScissor(viewportX, viewportY, viewportWidth, viewportHeight);
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    KGraphicGL::setDrawingHeight(float(drawingHeight));
}

void KGLWindow::resetWorldView(bool clear) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The two projections mirror each other. With a height of 256, y 10 is passed as 246: a target
    // puts it 10 rows from the bottom, where its first texture row lies, and the window 10 rows
    // from the top.
    if (drawingIntoTarget)
        glOrtho(0, drawingWidth, drawingHeight, 0, -1, 1);
    else
        glOrtho(0, drawingWidth, 0, drawingHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (clear) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

void KGLWindow::setPixelShader(KPixelShaderGL* shader) {
    if (!attached() || (shader && shader->getProgram() < 0))
        return;
    currentShader = shader;
    rebindPixelShader();
}

void KGLWindow::rebindPixelShader() {
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    KPixelShaderGL* shader = currentShader;
    const bool fragmentProgram = shader && shader->isFragmentProgram();
    // A program in use would override an ARB fragment program, so it is set to 0 when the shader
    // is of that kind.
    if (gl.useProgram)
        gl.useProgram(shader && !fragmentProgram ? GLuint(shader->getProgram()) : 0);
    if (gl.bindProgramARB) {
        if (fragmentProgram) {
            gl.bindProgramARB(GL_FRAGMENT_PROGRAM_ARB, GLuint(shader->getProgram()));
            glEnable(GL_FRAGMENT_PROGRAM_ARB);
        } else {
            glDisable(GL_FRAGMENT_PROGRAM_ARB);
        }
    }
}

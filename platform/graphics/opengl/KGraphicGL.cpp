// The OpenGL picture: textures, settings, binding, reading pixels and render targets over pixel
// buffers. Drawing: KGraphicGLDraw.cpp; loading and the argument handling: KGraphicFrontEnd.
#include "platform/graphics/opengl/KGraphicGL.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/graphics/KPictureArithmetic.h"
#include "platform/graphics/opengl/KGLWindow.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"

namespace {

// Gives pictures their OpenGL textures, binds them with blending and tint, and redirects drawing
// into pixel buffers. Settings are only noted on the picture and reach OpenGL at the next binding,
// through dirty flags and a shared cache of what is bound. That cache describes one context, so
// every switch between the window and a pixel buffer resets it with forgetStateCache. Loading and
// grabbing meet in preparePixels, which refills a matching texture or makes a new one. A render
// target is made once, then started and stopped in pairs, and its buffer becomes the texture's
// image at the stop.
GLenum glBlendFactor(KBlendFactor factor) {
    switch (factor) {
    case KBlendFactor::Zero: return GL_ZERO;
    case KBlendFactor::One: return GL_ONE;
    case KBlendFactor::DestinationColour: return GL_DST_COLOR;
    case KBlendFactor::OneMinusDestinationColour: return GL_ONE_MINUS_DST_COLOR;
    case KBlendFactor::SourceAlpha: return GL_SRC_ALPHA;
    case KBlendFactor::OneMinusSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case KBlendFactor::DestinationAlpha: return GL_DST_ALPHA;
    case KBlendFactor::OneMinusDestinationAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case KBlendFactor::SourceAlphaSaturated: return GL_SRC_ALPHA_SATURATE;
    case KBlendFactor::SourceColour: return GL_SRC_COLOR;
    case KBlendFactor::OneMinusSourceColour: return GL_ONE_MINUS_SRC_COLOR;
    }
    return GL_ONE;
}

// One call may clear just one of several pending errors, hence the loop. preparePixels judges its
// upload by glGetError, so an older error left pending would reject a good texture.
void clearGlErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

}  // namespace

KGLDrawingState& glDrawingState() {
    static KGLDrawingState state;
    return state;
}

KObjectList& KGraphicGL::pictureList() {
    static KObjectList list;
    return list;
}

// Listed only while whole, as the Direct3D 9 pictures are.
KGraphicGL::KGraphicGL() {
    pictureList().append(this);
}

KGraphicGL::~KGraphicGL() {
    retire();
}

// ---- Textures ------------------------------------------------------------------------------

bool KGraphicGL::preparePixels(const std::uint32_t* pixels, int pixelWidth, int pixelHeight) {
    KGLWindow& window = KGLWindow::get();
    if (!pixels || pixelWidth <= 0 || pixelHeight <= 0 || !window.attached())
        return false;
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    int textureWidth = 0, textureHeight = 0;
    pictureTextureSize(trueColour, window.nonSquareTextures, pixelWidth, pixelHeight, textureWidth, textureHeight);
    // Only uncompressed pictures with unequal sides use a rectangle: a texture of 640 by 480 does
    // when the window offers it, one of 256 by 256 stays an ordinary 2D texture.
    const GLenum target =
        trueColour && window.nonSquareTextures && textureWidth != textureHeight ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    // Block-compressed pixels (DDS files) stay compressed, in their own DXT kind.
    const bool compressed = !trueColour;
    const GLint internalFormat = compressed
                                     ? (hasAlpha ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT)
                                     : (hasAlpha ? GL_RGBA : GL_RGB);
    if (compressed && !gl.compressedTexImage2D)
        return false;

    // The texture is reused only if size, format and target all match, because glTexSubImage2D
    // cannot change any of them. The name then stays the same too.
    const bool replace = textureCount == 1 && textureNames[0] >= 0 && textureWidths[0] == float(textureWidth) &&
                         textureHeights[0] == float(textureHeight) && internalFormats[0] == internalFormat &&
                         targets[0] == target;
    if (!replace) {
        // Resets all slots, so a picture that had several textures is left with just the new one.
        releaseTextures();
        GLuint name = 0;
        glGenTextures(1, &name);
        textureNames[0] = int(name);
    }
    textureCount = 1;
    KGLDrawingState& st = glDrawingState();
    if (gl.activeTexture)
        gl.activeTexture(GL_TEXTURE0);
    clearGlErrors();
    glBindTexture(target, GLuint(textureNames[0]));
    st.boundTexture = -1;  // bound, but not enabled and without its parameters: bind again to draw
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (compressed) {
        const auto bytes =
            GLsizei(compressedImageSize(std::uint64_t(pixelWidth), std::uint64_t(pixelHeight), hasAlpha));
        gl.compressedTexImage2D(target, 0, GLenum(internalFormat), textureWidth, textureHeight, 0, bytes, pixels);
    } else {
        // Rows at the texture's width, the rest zero.
        std::vector<std::uint8_t> buffer(std::size_t(textureWidth) * std::size_t(textureHeight) * 4, 0);
        // Each row starts at a multiple of the texture's width: 100 pixels in a texture 128 wide
        // use 400 of 512 bytes, and the other 112 stay zero.
        copyPixelRows(buffer.data(), std::size_t(textureWidth) * 4, pixels, pixelWidth, pixelHeight);
        // Pixels are 32-bit words with alpha in the top byte and blue in the lowest, which is what
        // this pair of format and type reads.
        if (replace)
            glTexSubImage2D(target, 0, 0, 0, textureWidth, textureHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                            buffer.data());
        else
            glTexImage2D(target, 0, internalFormat, textureWidth, textureHeight, 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, buffer.data());
    }
    // A texture OpenGL refused (too large, an unknown compression) is no picture.
    if (glGetError() != GL_NO_ERROR) {
        // The name is deleted and the slots reset, so bindTexture does nothing for this picture
        // afterwards.
        releaseTextures();
        textureCount = 0;
        return false;
    }
    internalFormats[0] = internalFormat;
    targets[0] = target;
    textureWidths[0] = float(textureWidth);
    textureHeights[0] = float(textureHeight);
    // A new texture starts with OpenGL's own filter, which for 2D textures expects mipmaps that
    // are not made here. The next binding must therefore send the picture's settings.
    filterDirty[0] = wrapDirty[0] = true;
    return true;
}

void KGraphicGL::releaseTextures() {
    KGLDrawingState& st = glDrawingState();
    // Goes over all eight slots whatever textureCount says; a name of -1 marks a free one, so a
    // second call deletes nothing.
    for (int i = 0; i < 8; ++i) {
        if (textureNames[i] >= 0) {
            // The cache must not keep a deleted name: OpenGL may give it to a new texture, and
            // bindTexture would then take that one for already bound.
            if (st.boundTexture == textureNames[i]) {
                glBindTexture(targets[i], 0);
                st.boundTexture = -1;
                st.boundTextureWidth = st.boundTextureHeight = 1;
            }
            const GLuint name = GLuint(textureNames[i]);
            glDeleteTextures(1, &name);
        }
        textureNames[i] = -1;
        internalFormats[i] = -1;
        textureWidths[i] = textureHeights[i] = 1.0f;
        targets[i] = GL_TEXTURE_2D;
        filterDirty[i] = wrapDirty[i] = true;
    }
}

void KGraphicGL::destroyPixelBuffer() {
    if (!pixelBuffer)
        return;
    KGLWindow& window = KGLWindow::get();
    // The window's context is made current first if the buffer's own is in use, so that the
    // context deleted below is not the current one.
    if (bufferContext && wglGetCurrentContext() == bufferContext)
        wglMakeCurrent(window.deviceContext, window.renderingContext);
    // The device context belongs to the buffer and is given back while the buffer still exists.
    if (bufferDeviceContext)
        wglReleasePbufferDCARB(pixelBuffer, bufferDeviceContext);
    wglDestroyPbufferARB(pixelBuffer);
    if (bufferContext)
        wglDeleteContext(bufferContext);
    pixelBuffer = nullptr;
    bufferDeviceContext = nullptr;
    bufferContext = nullptr;
}

void KGraphicGL::freePicture() {
    // The buffer goes before the texture, whose image it may be supplying.
    destroyPixelBuffer();
    releaseTextures();
    textureCount = 0;
    image.releasePixels();
}

bool KGraphicGL::grabBackBuffer(KGraphicPixelCallback callback) {
    KGLWindow& window = KGLWindow::get();
    if (!window.attached() || window.viewportWidth <= 0 || window.viewportHeight <= 0)
        return false;
    // Reads the part of the window where the game shows, so letter-box borders are left out.
    const int w = window.viewportWidth, h = window.viewportHeight;
    std::vector<std::uint8_t> bytes(std::size_t(w) * std::size_t(h) * 3);
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    // The back buffer is the window's framebuffer, whatever is drawn into now.
    GLint framebuffer = 0;
    // The framebuffer bound now is remembered and bound again after the read, so a grab does not
    // disturb drawing in progress.
    if (gl.bindFramebuffer) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Rows are packed without padding: 5 pixels take 15 bytes, where the default alignment of 4
    // would write 16 and break the row arithmetic below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(window.viewportX, window.viewportY, w, h, GL_BGR, GL_UNSIGNED_BYTE, bytes.data());
    if (gl.bindFramebuffer)
        gl.bindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));

    KImage captured;
    captured.pixels = new (std::nothrow) std::uint32_t[std::size_t(w) * std::size_t(h)];
    if (!captured.pixels)
        return false;
    captured.width = std::uint32_t(w);
    captured.height = std::uint32_t(h);
    // Turns the rows over: with a height of 480, row 0 of the picture comes from row 479 of the
    // bytes read.
    for (int y = 0; y < h; ++y) {
        // Rows come bottom-up.
        const std::uint8_t* in = bytes.data() + std::size_t(h - 1 - y) * std::size_t(w) * 3;
        std::uint32_t* out = captured.pixels + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            unsigned char blue = in[x * 3], green = in[x * 3 + 1], red = in[x * 3 + 2];
            // The callback gets viewport pixels, counted from the top and before any scaling, and
            // may change the colour through the pointers.
            if (callback)
                callback(x, y, &red, &green, &blue);
            out[x] = 0xFF000000u | (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue;
        }
    }
    // Brings the grab back to game pixels: a game of 640 by 480 shown at 1280 by 960 gives a
    // picture of 640 by 480.
    if (window.scaled)
        captured.resize(std::uint32_t(window.gameWidth), std::uint32_t(window.gameHeight));
    // The grab is a picture, no more a target; a texture of the same size is filled again.
    destroyPixelBuffer();
    image.releasePixels();
    // Both flags are set before preparePixels, which reads them to choose an uncompressed texture
    // without alpha.
    trueColour = true;
    hasAlpha = false;
    pictureFormat = -1;
    width = float(captured.width);
    height = float(captured.height);
    const bool result = preparePixels(captured.pixels, int(captured.width), int(captured.height));
    // The pixels are no longer needed once OpenGL has its copy.
    captured.releasePixels();
    return result;
}

// ---- Settings and accessors ------------------------------------------------------------------

void KGraphicGL::setTextureQuality(bool linear) {
    // Texture parameters belong to the texture bound at the time, so the choice is only noted and
    // sendTextureParameters passes it on at the next binding.
    filter = linear ? GL_LINEAR : GL_NEAREST;
    for (bool& dirty : filterDirty)
        dirty = true;
}

void KGraphicGL::setAlphaMode(int mode) {
    // A mode that alphaModeFactors does not accept leaves the cached factors alone.
    if (!alphaModeFactors(mode, glBlendFactor, sourceBlend, destinationBlend))
        return;
    glDrawingState().cachedSourceBlend = glDrawingState().cachedDestinationBlend = -1;
}

void KGraphicGL::setBlendFactors(int sourceCode, int destinationCode) {
    blendCodeFactors(sourceCode, destinationCode, glBlendFactor, sourceBlend, destinationBlend);
    // No real factor equals -1, so the next applyBlending sends the pair again.
    glDrawingState().cachedSourceBlend = glDrawingState().cachedDestinationBlend = -1;
}

void KGraphicGL::setTextureWrap(int mode) {
    switch (mode) {
    case K_TEXTURE_WRAP_CLAMP: wrap = GL_CLAMP_TO_EDGE; break;
    case K_TEXTURE_WRAP_REPEAT: wrap = GL_REPEAT; break;
    case K_TEXTURE_WRAP_MIRROR: wrap = GL_MIRRORED_REPEAT; break;
    // An unknown mode keeps the current wrap and marks nothing dirty.
    default: return;
    }
    for (bool& dirty : wrapDirty)
        dirty = true;
}

float KGraphicGL::getTextureWidth() {
    return textureWidths[0];
}
float KGraphicGL::getTextureHeight() {
    return textureHeights[0];
}
// Rectangle textures are addressed in texels: coordinates are divided by 1.
float KGraphicGL::getTextureCoordWidth() {
    return targets[0] == GL_TEXTURE_RECTANGLE ? 1.0f : textureWidths[0];
}
float KGraphicGL::getTextureCoordHeight() {
    return targets[0] == GL_TEXTURE_RECTANGLE ? 1.0f : textureHeights[0];
}
unsigned KGraphicGL::getNativeTexture() {
    // OpenGL's name 0 means no texture, so the internal -1 is turned into it.
    return textureNames[0] >= 0 ? unsigned(textureNames[0]) : 0u;
}

// ---- Binding ---------------------------------------------------------------------------------

void KGraphicGL::setDrawingHeight(float drawingHeight) {
    glDrawingState().drawingHeight = drawingHeight;
}

void KGraphicGL::attachDrawingState() {
    KGLDrawingState& st = glDrawingState();
    // The stack is emptied even without a context, so no target from an earlier attachment
    // remains; the cache reset below makes OpenGL calls and needs one.
    st.renderTargetStack.clear();
    if (KGLWindow::get().attached())
        forgetStateCache();
}

// Brings OpenGL and the cache to the same known state instead of asking OpenGL for its own. Must
// run with the new context already current, since its calls act on that context.
void KGraphicGL::forgetStateCache() {
    KGLDrawingState& st = glDrawingState();
    // No texture has the name -1, so the next bindTexture cannot skip its work.
    st.boundTexture = -1;
    st.boundTarget = GL_TEXTURE_2D;
    st.boundTextureWidth = st.boundTextureHeight = 1;
    st.cachedSourceBlend = st.cachedDestinationBlend = -1;
    st.blendOn = false;
    st.colourSet = false;
    // The pointers set at the end no longer belong to a batch, so the next endBatch has to send
    // its own.
    st.arraysBatch = nullptr;
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    // Unit 1 off, unit 0 modulating, nothing enabled that the pictures do not set themselves.
    if (gl.activeTexture) {
        gl.activeTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_RECTANGLE);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // Unit 0 is selected again, because the texture calls that follow act on the active unit.
        gl.activeTexture(GL_TEXTURE0);
    }
    if (gl.clientActiveTexture) {
        gl.clientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.clientActiveTexture(GL_TEXTURE0);
    }
    // Must come before the pointer calls below, which pass memory addresses; with a buffer bound
    // they would count as offsets.
    if (gl.bindBuffer)
        gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glMatrixMode(GL_MODELVIEW);
    // The shared arrays of the picture operations.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, st.positions);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, st.textureCoordinates);
}

// The texture of this slot must be bound to its target, since glTexParameteri acts on whatever is
// bound there.
void KGraphicGL::sendTextureParameters(int index) {
    const GLenum target = targets[index];
    if (filterDirty[index]) {
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
        filterDirty[index] = false;
    }
    if (wrapDirty[index]) {
        // Rectangle textures only clamp.
        const GLint mode = target == GL_TEXTURE_RECTANGLE ? GL_CLAMP_TO_EDGE : wrap;
        glTexParameteri(target, GL_TEXTURE_WRAP_S, mode);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, mode);
        wrapDirty[index] = false;
    }
}

void KGraphicGL::bindTexture() {
    KGLDrawingState& st = glDrawingState();
    if (textureNames[0] < 0)
        return;
    const GLenum target = targets[0];
    // Names are compared together with the target, and a texture already bound costs no OpenGL
    // calls here.
    if (st.boundTexture != textureNames[0] || st.boundTarget != target) {
        // With both targets enabled OpenGL prefers the rectangle, so the other one is switched
        // off.
        glDisable(target == GL_TEXTURE_2D ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D);
        glEnable(target);
        glBindTexture(target, GLuint(textureNames[0]));
        st.boundTexture = textureNames[0];
        st.boundTarget = target;
        st.boundTextureWidth = getTextureCoordWidth();
        st.boundTextureHeight = getTextureCoordHeight();
    }
    // Sent even when the binding was skipped, as the filter or wrap may have changed since.
    sendTextureParameters(0);
}

void KGraphicGL::applyBlending() {
    KGLDrawingState& st = glDrawingState();
    if (!st.blendOn) {
        glEnable(GL_BLEND);
        st.blendOn = true;
    }
    // The cached pair starts at -1 and is cleared by the blend setters, so the first use after
    // either sends the factors.
    if (int(sourceBlend) != st.cachedSourceBlend || int(destinationBlend) != st.cachedDestinationBlend) {
        glBlendFunc(sourceBlend, destinationBlend);
        st.cachedSourceBlend = int(sourceBlend);
        st.cachedDestinationBlend = int(destinationBlend);
    }
}

void KGraphicGL::bindOpaque() {
    KGLDrawingState& st = glDrawingState();
    bindTexture();
    // The factors stay cached while blending is off and need not be sent again when it returns.
    if (st.blendOn) {
        glDisable(GL_BLEND);
        st.blendOn = false;
    }
    const bool tinted = isTinted();
    if (tinted)
        glColor4f(blitColor[0], blitColor[1], blitColor[2], blitColor[3]);
    else
        glColor4f(1, 1, 1, 1);
    // Records whether the current colour differs from plain white.
    st.colourSet = tinted;
}

void KGraphicGL::bindBlended(float alphaFactor) {
    KGLDrawingState& st = glDrawingState();
    bindTexture();
    applyBlending();
    const bool tinted = isTinted();
    // The factor multiplies the tint's alpha: 0.5 with a factor of 0.5 gives 0.25. An untinted
    // picture is white with the factor alone as its alpha.
    if (tinted)
        glColor4f(blitColor[0], blitColor[1], blitColor[2], blitColor[3] * alphaFactor);
    else
        glColor4f(1, 1, 1, alphaFactor);
    st.colourSet = tinted || alphaFactor != 1.0f;
}

void KGraphicGL::bindUntextured(float r, float g, float b, float a) {
    KGLDrawingState& st = glDrawingState();
    if (st.boundTexture >= 0) {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_RECTANGLE);
        st.boundTexture = -1;
    }
    // A size of 1 leaves texture coordinates unchanged when they are divided by it.
    st.boundTextureWidth = st.boundTextureHeight = 1;
    applyBlending();
    glColor4f(r, g, b, a);
    st.colourSet = true;
}

// ---- Reading pixels --------------------------------------------------------------------------

std::uint32_t* KGraphicGL::readPicturePixels() {
    if (textureNames[0] < 0 || (targets[0] != GL_TEXTURE_2D && targets[0] != GL_TEXTURE_RECTANGLE))
        return nullptr;
    // The size is the texture's, which can be larger than the picture. The array comes from new[]
    // and passes to the caller.
    const int w = int(textureWidths[0]), h = int(textureHeights[0]);
    auto* result = new (std::nothrow) std::uint32_t[std::size_t(w) * std::size_t(h)]();
    if (!result)
        return nullptr;
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    if (gl.activeTexture)
        gl.activeTexture(GL_TEXTURE0);
    glBindTexture(targets[0], GLuint(textureNames[0]));
    // The binding above went round the cache, so the next bindTexture has to bind again.
    glDrawingState().boundTexture = -1;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(targets[0], 0, hasAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, result);
    return result;
}

bool KGraphicGL::readTargetPixels(int, int, int, int, std::uint32_t*) {
    return false;
}

// ---- Render targets over pixel buffers --------------------------------------------------------

bool KGraphicGL::makeRenderTarget(int targetWidth, int targetHeight, bool isTrueColour, bool withAlpha,
                                  bool withDepth) {
    KGLWindow& window = KGLWindow::get();
    if (!window.attached() || !window.pixelBuffers || targetWidth <= 0 || targetHeight <= 0)
        return false;
    // Whatever the picture held before is gone from here on, even if making the target fails.
    freePicture();
    trueColour = isTrueColour;
    hasAlpha = withAlpha;
    int textureWidth = 0, textureHeight = 0;
    renderTargetTextureSize(window.nonSquareTextures, targetWidth, targetHeight, textureWidth, textureHeight);
    const GLenum target =
        window.nonSquareTextures && textureWidth != textureHeight ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    const GLint internalFormat = withAlpha ? GL_RGBA : GL_RGB;

    GLuint name = 0;
    glGenTextures(1, &name);
    const compat::gl::EntryPoints& gl = compat::gl::entryPoints();
    if (gl.activeTexture)
        gl.activeTexture(GL_TEXTURE0);
    glBindTexture(target, name);
    glDrawingState().boundTexture = -1;
    // Null pixels reserve storage without filling it; the image comes from the pixel buffer when
    // drawing stops.
    glTexImage2D(target, 0, internalFormat, textureWidth, textureHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 nullptr);
    clearGlErrors();
    textureCount = 1;
    // The name is recorded before the buffer is made, so that freePicture deletes the texture when
    // a later step fails.
    textureNames[0] = int(name);
    internalFormats[0] = internalFormat;
    targets[0] = target;

    // Pairs of name and value ended by a zero. The format is single-buffered, so drawing lands in
    // the front buffer, the one that startDrawingIntoTarget releases and stopDrawingIntoTarget
    // binds.
    const int formatAttributes[] = {
        WGL_SUPPORT_OPENGL_ARB,
        1,
        WGL_DRAW_TO_PBUFFER_ARB,
        1,
        target == GL_TEXTURE_RECTANGLE ? WGL_BIND_TO_TEXTURE_RECTANGLE_RGBA_NV : WGL_BIND_TO_TEXTURE_RGBA_ARB,
        1,
        WGL_DOUBLE_BUFFER_ARB,
        0,
        WGL_PIXEL_TYPE_ARB,
        WGL_TYPE_RGBA_ARB,
        WGL_RED_BITS_ARB,
        8,
        WGL_GREEN_BITS_ARB,
        8,
        WGL_BLUE_BITS_ARB,
        8,
        WGL_ALPHA_BITS_ARB,
        withAlpha ? 8 : 0,
        WGL_DEPTH_BITS_ARB,
        withDepth ? 16 : 0,
        0};
    int format = 0;
    UINT formatCount = 0;
    // The call can succeed and still find no format, so the count is checked as well.
    if (!wglChoosePixelFormatARB(window.deviceContext, formatAttributes, nullptr, 1, &format, &formatCount) ||
        formatCount == 0) {
        logMessage("OpenGL: wglChoosePixelFormatARB ERROR");
        freePicture();
        return false;
    }
    // The texture target here has to agree with the one the texture was made for, or the buffer
    // could not be bound to it.
    const int bufferAttributes[] = {WGL_TEXTURE_FORMAT_ARB,
                                    withAlpha ? WGL_TEXTURE_RGBA_ARB : WGL_TEXTURE_RGB_ARB,
                                    WGL_TEXTURE_TARGET_ARB,
                                    target == GL_TEXTURE_RECTANGLE ? WGL_TEXTURE_RECTANGLE_NV : WGL_TEXTURE_2D_ARB,
                                    WGL_MIPMAP_TEXTURE_ARB,
                                    0,
                                    0};
    pixelBuffer = wglCreatePbufferARB(window.deviceContext, format, textureWidth, textureHeight, bufferAttributes);
    if (!pixelBuffer) {
        logMessage("OpenGL: wglCreatePbufferARB ERROR");
        freePicture();
        return false;
    }
    bufferDeviceContext = wglGetPbufferDCARB(pixelBuffer);
    bufferContext = wglCreateContext(bufferDeviceContext);
    // Starts from the requested size, which the two queries replace with the size the buffer
    // really has.
    int realWidth = textureWidth, realHeight = textureHeight;
    wglQueryPbufferARB(pixelBuffer, WGL_PBUFFER_WIDTH_ARB, &realWidth);
    wglQueryPbufferARB(pixelBuffer, WGL_PBUFFER_HEIGHT_ARB, &realHeight);
    // Sharing lets the buffer's context use the window's textures. It is done before anything is
    // made in the new context, as wglShareLists requires.
    wglShareLists(window.renderingContext, bufferContext);
    width = float(targetWidth);
    height = float(targetHeight);
    // The real buffer size is kept, since texture coordinates and the target's drawing size are
    // both taken from it; width and height stay as asked for.
    textureWidths[0] = float(realWidth);
    textureHeights[0] = float(realHeight);
    filterDirty[0] = wrapDirty[0] = true;
    // The new buffer's content is undefined, so the first drawing clears it; later ones add to
    // what is there.
    clearOnBegin = true;
    return true;
}

bool KGraphicGL::isRenderTargetLost() {
    // A picture without a pixel buffer has nothing to lose. For a target, a change of display mode
    // can take the buffer's memory.
    if (!pixelBuffer)
        return false;
    int lost = 0;
    wglQueryPbufferARB(pixelBuffer, WGL_PBUFFER_LOST_ARB, &lost);
    return lost != 0;
}

KRenderTargetStack& KGraphicGL::renderTargets() {
    return glDrawingState().renderTargetStack;
}

bool KGraphicGL::canDrawIntoTarget() {
    return pixelBuffer && KGLWindow::get().attached();
}

void KGraphicGL::startDrawingIntoTarget() {
    KGLWindow& window = KGLWindow::get();
    // The buffer must be released from the texture before it is drawn into, and this is done while
    // the window's context is still current.
    wglReleaseTexImageARB(pixelBuffer, WGL_FRONT_LEFT_ARB);
    wglMakeCurrent(bufferDeviceContext, bufferContext);
    window.drawingIntoTarget = true;
    // The target's texture size replaces the game size, so that one unit stays one pixel and y is
    // turned about the target's own height.
    window.drawingWidth = int(textureWidths[0]);
    window.drawingHeight = int(textureHeights[0]);
    setDrawingHeight(textureHeights[0]);
    glViewport(0, 0, window.drawingWidth, window.drawingHeight);
    // The window's letter-box scissor has no meaning inside a target and would cut its drawing.
    glDisable(GL_SCISSOR_TEST);
    // Comes after the flag and the drawing size are set, because it reads both to build the
    // projection.
    window.resetWorldView(clearOnBegin);
    clearOnBegin = false;
    // The buffer's context has its own state, to which the cache from the window does not apply.
    forgetStateCache();
}

void KGraphicGL::stopDrawingIntoTarget() {
    KGLWindow& window = KGLWindow::get();
    // Sends the pending drawing while the buffer's context is still current.
    glFlush();
    window.restoreWindowDrawing();  // the window's context, drawing size, viewport and scissor
    // The window's context is current again and the cache still describes the buffer's, so it
    // starts afresh.
    forgetStateCache();
    // The buffer's content becomes the texture's.
    glEnable(targets[0]);
    // wglBindTexImageARB gives the buffer to the texture bound at that moment, so the picture's
    // own is bound first. The cache keeps its -1, so the next drawing binds properly.
    glBindTexture(targets[0], GLuint(textureNames[0]));
    wglBindTexImageARB(pixelBuffer, WGL_FRONT_LEFT_ARB);
    glDisable(targets[0]);
    // restoreWindowDrawing has cleared the target flag, so this sets the window's upward
    // projection, without clearing what the window shows.
    window.resetWorldView(false);
}

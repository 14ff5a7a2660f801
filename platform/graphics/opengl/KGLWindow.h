// What the OpenGL pictures, batches and pixel shaders need of their window: its device and
// rendering contexts, its capabilities, the game size, the size drawing coordinates span now,
// its viewport and its world view. There is no OpenGL game window: the window (or a test) that
// keeps the OpenGL renderer attaches this record to the OpenGL context current on the main
// thread, which also fills the process-wide extension entry points.
#pragma once

#include "compat/gl/WGL.h"

class KPixelShaderGL;

struct KGLWindow {
    HDC deviceContext = nullptr;
    HGLRC renderingContext = nullptr;
    // Capabilities, probed when attached (a test may turn one off afterwards).
    bool nonSquareTextures = false;
    bool pixelBuffers = false;
    bool multitexture = false;
    bool shaders = false;
    bool bufferObjects = false;
    int gameWidth = 0, gameHeight = 0;
    // The size drawing coordinates span: the game size, or a render target's texture size.
    int drawingWidth = 0, drawingHeight = 0;
    // Where the game shows in the window, in window pixels with rows counted from the bottom.
    int viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    // The game is shown letter-boxed (drawing is scissored to the viewport) / scaled.
    bool letterBoxed = false;
    bool scaled = false;
    // Drawing goes into a render target.
    bool drawingIntoTarget = false;
    // The pixel shader drawing uses (none: the fixed texture stages).
    KPixelShaderGL* currentShader = nullptr;

    // The process's OpenGL window record; attached is false until attach succeeds.
    static KGLWindow& get();
    bool attached() const { return renderingContext != nullptr; }

    // Attaches to the context current now, showing a game of the given size over the whole
    // drawable; loads the entry points, probes the capabilities and resets the drawing state.
    bool attach(int width, int height);
    void detach();
    // Shows the game in the given part of the window (rows from the bottom); scaled when that
    // part's size differs from the game size.
    void setViewport(int x, int y, int width, int height, bool withLetterBox);

    // Drawing into the window again: its context current, its drawing size, viewport and
    // (letter-boxed) scissor.
    void restoreWindowDrawing();
    // Origin at the top left of the drawing area, one unit a pixel, y up as OpenGL counts it
    // (drawing passes H - y). Render targets keep their first row at the top, as uploaded
    // pictures do. Clears to transparent black when asked.
    void resetWorldView(bool clear);

    // Binds the shader's program for the drawing that follows; none restores the fixed stages.
    // A shader without a program changes nothing.
    void setPixelShader(KPixelShaderGL* shader);
    // Binds the current shader's program again (after a shader operation bound another one).
    void rebindPixelShader();
};

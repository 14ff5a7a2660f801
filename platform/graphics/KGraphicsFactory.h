// The factories of the drawing objects for the current renderer kind: empty pictures, batches
// and pixel shaders (the game always runs Direct3D 9, renderer kind 3); and that renderer's
// stencil clip.
#pragma once

#include "platform/graphics/KBatch.h"
#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KPixelShader.h"

// The renderer kind of the factories: 0 and 3 Direct3D 9, 1 OpenGL; 0 until set (the game
// sets 3 before it makes its window).
void setRendererKind(int kind);
int getRendererKind();

// Each is none for an unknown kind.
KGraphic* createGraphic();
KBatch* createBatch();
KPixelShader* createPixelShader();

// Sends a picture's pixels to the device now rather than at its first draw: on the thread that
// draws, for a renderer that uploads lazily; nothing otherwise.
void preloadPicture(KGraphic* picture);

// Clipping to a shape through the stencil buffer of the current renderer kind: the caller draws
// the shape between the first two calls.
// Clears the stencil, turns colour writes off and makes what is drawn next write 1 into the
// stencil; false when the renderer cannot draw now.
bool beginStencilWrite();
// Colour writes on again; drawing lands only where the stencil holds 1.
void beginStencilTest();
// Switches the stencil test off.
void endStencilTest();

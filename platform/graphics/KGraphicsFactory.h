// The factories of the drawing objects for the current renderer kind: empty pictures, batches
// and pixel shaders (the game always runs Direct3D 9, renderer kind 3).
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

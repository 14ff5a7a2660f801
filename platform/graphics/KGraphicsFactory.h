// Factories of the drawing objects for the current renderer (the game always runs Direct3D 9).
// createGraphic is declared with the system services.
#pragma once

#include "platform/graphics/KBatch.h"
#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KPixelShader.h"

KBatch* createBatch();
KPixelShader* createPixelShader();

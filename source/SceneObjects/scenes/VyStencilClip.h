// Clipping to a quad through the stencil buffer of the renderer in use: the quad is written
// into the stencil, and everything drawn afterwards lands only inside it until the test is
// switched off.
#pragma once

// Clears the stencil, writes the quad (corners top-left, top-right, bottom-right, bottom-left
// as x, y pairs) into it and keeps drawing to where it holds 1. False when the renderer cannot
// draw now.
bool beginQuadStencilClip(const float quad[8]);
// Switches the stencil test off.
void endStencilClip();

// The size of the game screen that every drawing and input routine works in. Set when the game
// object is made from the game description and adjusted when the window is made.
#pragma once

// The logical size of the game screen (also the size of the back buffer).
extern float screenWidth;
extern float screenHeight;
// Where the logical screen starts inside the wide-screen area (0 unless wide screen was given up).
extern float screenOffsetX;
extern float screenOffsetY;
extern float screenHalfWidth;
extern float screenHalfHeight;
// The width of the wide-screen area.
extern float wideScreenWidth;
// The game runs in portrait mode (the screen's width and height swapped).
extern bool screenPortrait;
// The scale of drawn text (1.0 at load).
extern float textScale;

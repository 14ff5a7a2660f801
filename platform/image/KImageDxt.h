// Pixels of DXT-compressed pictures, for the places that need them rather than the device.
#pragma once

#include "platform/image/KImage.h"

// Replaces the DXT blocks of a compressed picture (DXT5 when it has alpha, DXT1 when not) by
// its 32-bit pixels. True-colour pictures are left as they are. The decoders that keep blocks
// (DDS, BID) guarantee every block of the picture's size is there.
bool expandCompressedImage(KImage* image);

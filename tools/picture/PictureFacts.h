// What the picture tool can tell from a picture file's bytes alone, to say why the engine's
// decoder refuses or completes a picture: its size as the header states it, and whether a
// JPEG reaches its end.
#pragma once

#include <cstddef>
#include <cstdint>

// The width and height the header states (unsigned, as the formats define them). False when
// the format is not one of those read here or the header is cut.
bool statedPictureSize(int format, const uint8_t* data, size_t size, uint64_t* width, uint64_t* height);

// True when the JPEG data reaches its end-of-image marker: a file cut short does not.
bool jpegReachesItsEnd(const uint8_t* data, size_t size);

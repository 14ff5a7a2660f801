// The built-in pointer picture drawn by the software cursor.
#pragma once

#include <cstddef>
#include <cstdint>

class KGraphic;

// A new picture of the renderer holding the built-in pointer with linear filtering, or none
// when the renderer cannot make pictures.
KGraphic* makePointerPicture();
void deletePointerPicture(KGraphic* picture);

// A pixel shader: a device program that replaces the fixed colour stages while the window has
// it bound (KWindow::setPixelShader). Operations in slot order.
#pragma once

#include "platform/base/KObjectListable.h"

class KPixelShader : public KObjectListable {
public:
    explicit KPixelShader(KObjectList* list) : KObjectListable(list) {}
    ~KPixelShader() override = default;  // 0
    // Compiled code read through the resource layer.
    virtual bool loadCompiled(const char* fileName) = 0;  // 1
    // A source file under the data folder, compiled for "ps_2_0" with the entry point "main".
    virtual bool compileFromFile(const char* fileName) = 0;  // 2
    virtual void free() = 0;                                 // 3
};

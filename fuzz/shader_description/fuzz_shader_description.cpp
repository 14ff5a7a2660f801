// ".shader" descriptions on arbitrary text, read as each renderer kind reads them (the program
// is not compiled: no window exists), then their parameters moved on, sent and unbound as an
// element's drawing does. A description names a program or not; it never reads outside its
// text, and every parameter holds a register in file order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graphics/KGraphicsFactory.h"
#include "source/SceneObjects/elements/VyShader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As a file reads: the bytes, then a terminating zero.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int kind : {3, 1}) {
        setRendererKind(kind);
        VyShader shader;
        shader.parseDescriptionText(text.c_str());
        for (std::size_t i = 0; i < shader.parameters.size(); ++i) {
            const bool glTexture = kind == 1 && i + 1 == shader.parameters.size();
            if (!glTexture && shader.parameters[i]->registerIndex != static_cast<int>(i))
                __builtin_trap();
        }
        shader.update(0.01f);
        shader.apply();
        shader.unapply();
    }
    setRendererKind(0);
    return 0;
}

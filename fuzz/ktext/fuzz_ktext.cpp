// ".ktext" descriptions and texts: the input is loaded as a font description, then, as a
// text in every encoding, measured, laid out and hit-tested with that face.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/text/KTextEncoding.h"
#include "platform/text/KTrueText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        createFallbackArchive();
        setStateFolder(fuzzScratchFolder().c_str());
        return true;
    }();
    (void)started;
    std::string path = writeFuzzScratch("input.ktext", data, size);
    KTrueText face;
    face.loadFont(path.c_str(), (fuzzScratchFolder() + "/none.png").c_str());

    // The same bytes as a text, terminated for every unit size.
    std::vector<std::uint8_t> text(data, data + size);
    text.resize(size + 8, 0);
    for (int encoding = 0; encoding <= 5; ++encoding) {
        face.getStringWidth(text.data(), 1, 1, encoding);
        int left = 0, right = 0;
        face.getCharX(text.data(), 0, 100, 0, 0, 3, &left, &right, encoding);
        face.getClickedChar(text.data(), 0, 100, 0, 0, 37, true, encoding);
        int count = textCharCount(text.data(), encoding);
        int position = textUnitLength(text.data(), encoding);
        for (int i = 0; i < count && position > 0; ++i)
            textDecodeChar(encoding, text.data(), &position, false);
    }
    setTextDefaultEncoding(1);
    face.getMultilineHeight(text.data(), -1, 0, 120, 0, int(size % 7), 0, -1);
    float l, t, r, b;
    face.getMultilineCharRect(text.data(), -1, 0, 0, 90, 500, 3, 0, 0, 0, int(size / 2), &l, &t, &r, &b, -1);
    face.getMultilineClickedChar(text.data(), -1, 0, 0, 90, 500, 4, 0, 0, 0, 40, 30, -1);
    face.drawMultilineText(text.data(), int(size / 3), 0, 80, 0, 1, 0, -1, text.data());
    face.drawMultilineTextEx(text.data(), -1, 0, 0, 60, 40, int(size % 7), 0, 0, 1, int(size / 4), nullptr, nullptr,
                             -1);
    face.drawStringClipped(text.data(), 0, 0, 50, 20, -3, -2, 0, 2, nullptr, nullptr, -1);
    const float quad[8] = {0, 0, 40, 0, 60, 30, -10, 30};
    face.drawStringAlongQuad(text.data(), quad, 0, -1, size % 2 == 0, size % 3 == 0, true);
    setTextWrapAnywhere(int(size % 2));
    face.drawStringAlongQuad(text.data(), quad, 1, 2, false, false, true);
    setTextWrapAnywhere(0);

    // An edit buffer taking the bytes one by one.
    char edit[K_TEXT_EDIT_BUFFER_SIZE + 8] = {};
    for (size_t i = 0; i < size; ++i) {
        if (data[i] % 5 == 0)
            textDeleteChar(data[i] % 11, 1, edit);
        else
            textInsertChar(1, edit, data[i] % 13, data[i] * 131);
    }
    return 0;
}

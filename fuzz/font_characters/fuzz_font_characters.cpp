// Character files of the font tool (tools/fontgen): the input as the UTF-8 text that names the
// characters, read as the tool reads it, rendered with a small bitmap font (letters, accented
// and wider-than-16-bit characters, no space), packed onto pages and written as a face, which
// the game then loads and measures the input with. Every character read is one the tool may
// render; every glyph the tool wrote is one the game's face holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzScratchFile.h"
#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/text/KTextEncoding.h"
#include "platform/text/KTrueText.h"
#include "tools/fontgen/FontAtlas.h"
#include "tools/fontgen/FontGlyphs.h"

namespace {

const int FONT_CODES[] = {'A', 'B', 'Z', 'a', 'z', '0', '9', '.', 0xE9, 0x20AC, 0x4E2D, 0x1F600, 0x10FFFD};

std::string bitmapFont() {
    std::ostringstream text;
    text << "STARTFONT 2.1\nFONT -fuzz-tiny-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
            "FONTBOUNDINGBOX 8 8 0 -1\nSTARTPROPERTIES 4\nPIXEL_SIZE 8\nFONT_ASCENT 7\nFONT_DESCENT 1\n"
            "CHARSET_REGISTRY \"ISO10646\"\nENDPROPERTIES\nCHARS "
         << std::size(FONT_CODES) << "\n";
    for (int code : FONT_CODES)
        text << "STARTCHAR u" << code << "\nENCODING " << code
             << "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\n";
    text << "ENDFONT\n";
    return text.str();
}

FT_Face tinyFace() {
    static const std::string font = bitmapFont();
    static FT_Face face = [] {
        FT_Library library;
        FT_Face made;
        if (FT_Init_FreeType(&library) ||
            FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.data()), FT_Long(font.size()), 0,
                               &made) ||
            FT_Set_Pixel_Sizes(made, 0, 8))
            std::abort();
        return made;
    }();
    return face;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        setRendererKind(3);
        createFallbackArchive();
        setStateFolder(fuzzScratchFolder().c_str());
        return true;
    }();
    (void)started;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::set<int> codes = fontCharactersOfText(text);
    for (int code : codes)
        if (code < 32 || code == 0xFEFF || code > 0x10FFFF)
            __builtin_trap();
    codes.insert(32);

    FontGlyphRendering rendering = renderFontGlyphs(tinyFace(), 8, codes);
    if (rendering.glyphs.size() + rendering.missing.size() + rendering.unreadable.size() != codes.size() ||
        rendering.glyphs.empty() || rendering.glyphs[0].code != 32)
        __builtin_trap();
    int side = 0;
    const int pageCount = packGlyphs(rendering.glyphs, &side);
    std::vector<std::string> pageNames;
    std::string problem;
    const std::string prefix = fuzzScratchFolder() + "/face";
    if (pageCount < 1 || !fontOutputNames(prefix, pageCount, pageNames, problem) ||
        !writeFontFiles(rendering.glyphs, pageCount, side, rendering.lineHeight, pageNames, prefix + ".ktext", problem))
        __builtin_trap();  // a dozen 8-pixel glyphs always fit, under a short name

    // The face's pages need a window's device to upload, refused here as on a lost device, so
    // its load stops at the first page, with the description's glyphs read; the pages are then
    // decoded as the game's pictures decode them.
    KTrueText face;
    face.loadFont((prefix + ".ktext").c_str(), pageNames[0].c_str());
    for (const FontGlyphBitmap& glyph : rendering.glyphs)
        if (!face.hasGlyph(glyph.code))
            __builtin_trap();
    for (const std::string& pageName : pageNames) {
        std::ifstream in(pageName, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::unique_ptr<KGraphic> page(createGraphic());
        if (!page ||
            !page->loadPictureFromMemory("page.png", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                         K_PICTURE_LOAD_DECODE_ONLY) ||
            page->getWidth() != float(side) || page->getHeight() != float(side))
            __builtin_trap();
    }
    std::vector<char> terminated(text.begin(), text.end());
    terminated.push_back(0);
    if (face.getStringWidth(terminated.data(), 0, 1, K_TEXT_ENCODING_UTF8) < 0)
        __builtin_trap();
    return 0;
}

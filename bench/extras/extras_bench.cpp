// The extra scenes.
//  - untangleTick: one tick of an untangle scene with 60 strings between 40 pins (every pair
//    of strings tested twice). Goal: under 3% of a 10 ms tick (0.3 ms). untangleCheck: the string
//    test alone.
//  - stringsDrawn: the 60 strings drawn in repeated pieces (VySceneUntangle::drawStrings);
//    quadsDrawn: the same quads, computed beforehand, drawn straight through the sprite batch
//    with the base element's drawQuad. Goal: at most 1.3x. Both include the batch's end,
//    glFinish and the flip.
//  - creditsPrepared: a 2,000-row "credits.xml" read and laid out (ESceneCredits::loadCreditsFile);
//    creditsParsedAlone: the same file parsed by pugixml alone. Goal: at most 1.5x.
//    creditsLinesFilled: the 50 line elements filled from the first line, each line's text
//    measured in an 18-pixel font (ESceneCredits::enter; the preparation does the same once).
// Run headless: SDL_VIDEODRIVER=offscreen bench_extras.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>
#include <unistd.h>

#include "bench/support/BenchSupport.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/game/VyContent.h"
#include "source/game/inventory/VyFigure.h"
#include "source/minigames/credits/ESceneCredits.h"
#include "source/minigames/untangle/VySceneUntangle.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

using bench::writeFile;

// An uncompressed 32-bit TGA of one colour.
std::string tga(int width, int height, std::uint32_t colour) {
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = char(width & 0xFF);
    file[13] = char(width >> 8);
    file[14] = char(height & 0xFF);
    file[15] = char(height >> 8);
    file[16] = 32;
    file[17] = 0x28;
    for (int i = 0; i < width * height; ++i) {
        file += char(colour & 0xFF);
        file += char((colour >> 8) & 0xFF);
        file += char((colour >> 16) & 0xFF);
        file += char(0xFF);
    }
    return file;
}

// Headings every 40 rows, the rest names in one uncentred style, a gap now and then.
std::string creditsFile(int rows) {
    std::string xml =
        "<?xml version=\"1.0\"?>\n<Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        "<Styles><Style ss:ID=\"Default\"><Alignment ss:Horizontal=\"Center\"/></Style>"
        "<Style ss:ID=\"H\"><Font ss:Bold=\"1\"/><Alignment ss:Horizontal=\"Center\"/></Style>"
        "<Style ss:ID=\"N\"><Alignment ss:Horizontal=\"Left\"/></Style></Styles>\n"
        "<Worksheet ss:Name=\"Credits\"><Table>\n";
    int index = 1;
    for (int i = 0; i < rows; i++, index++) {
        if (i % 40 == 0) {
            index++;
            xml += "<Row ss:Index=\"" + std::to_string(index) +
                   "\"><Cell ss:StyleID=\"H\"><Data ss:Type=\"String\">Department " + std::to_string(i / 40) +
                   "</Data></Cell></Row>\n";
        } else {
            xml += "<Row><Cell ss:StyleID=\"N\"><Data ss:Type=\"String\">Person number " + std::to_string(i) +
                   "</Data></Cell></Row>\n";
        }
    }
    return xml + "</Table></Worksheet></Workbook>\n";
}

struct ExtrasFixture {
    KWindowD3D9* window = nullptr;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyAtlasList> atlases;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyConfiguration> configuration;
    VySceneUntangle* untangle = nullptr;
    ESceneCredits* credits = nullptr;
    std::vector<std::unique_ptr<VySceneImage>> pictures;
    ESceneElement* normal = nullptr;
    ESceneElement* tangled = nullptr;

    ExtrasFixture() {
        bench::enterScratchFolder("/tmp/vy-extras-XXXXXX");
        if (std::system("mkdir -p data/scenes pics") != 0 || !bench::makeSansFont(VY_FONTGEN))
            std::abort();
        writeFile("pics/rope.tga", tga(12, 6, 0xFF806040u));
        writeFile("pics/rope_red.tga", tga(12, 6, 0xFFC03020u));
        writeFile("data/scenes/credits.xml", creditsFile(2000));
        window = bench::openGameWindow(1024, 768, "extras bench");
        VyResourceSettings settings;
        settings.useGameWindow = false;
        manager = std::make_unique<VyResourceManager>(settings);
        atlases = std::make_unique<VyAtlasList>(manager.get());
        manager->settings().atlases = atlases.get();
        engine = std::make_unique<VyEngine>();
        engine->resourceManager = manager.get();
        engine->atlasList = atlases.get();
        sprites.createSpriteBatch();
        engine->spriteBatch = &sprites;
        registerScriptCommands();
        content = std::make_unique<VyContent>();

        untangle = new VySceneUntangle(content.get());
        untangle->localName = internString("mg_untangle");
        untangle->fullName = untangle->localName;
        untangle->folder = internString("data/scenes");
        normal = addElement(untangle, "untangle_string", -100, -100, 12, 6);
        normal->picture = picture("pics/rope.tga");
        tangled = addElement(untangle, "untangle_string_tangled", -100, -100, 12, 6);
        tangled->picture = picture("pics/rope_red.tga");
        // 40 pins on a circle; strings to the next pin and to the one seven on (60 in all).
        std::vector<ESceneElement*> pins;
        for (int i = 0; i < 40; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "untangle_pin_%02d", i);
            const float angle = float(i) * 6.2831853f / 40.0f;
            pins.push_back(
                addElement(untangle, name, 512 + 300 * std::cos(angle), 384 + 300 * std::sin(angle), 20, 20));
        }
        untangle->buildUpdateOrder();
        for (ESceneElement* element : untangle->elements)
            element->updateTransform();
        untangle->afterContentLoaded();
        for (int i = 0; i < 40; i++)
            untangle->addString(pins[std::size_t(i)], pins[std::size_t((i + 1) % 40)]);
        for (int i = 0; i < 20; i++)
            untangle->addString(pins[std::size_t(i)], pins[std::size_t((i + 7) % 40)]);
        if (untangle->strings.count() != 60)
            std::abort();
        untangle->tick();

        credits = new ESceneCredits(content.get());
        credits->localName = internString("credits");
        credits->fullName = credits->localName;
        credits->folder = internString("data/scenes");

        configuration = std::make_unique<VyConfiguration>(nullptr);
        configuration->addValue("textures.atlas_format")->setText("png");
        engine->gameConfiguration = configuration.get();
        engine->fonts.buildFonts();
        // Held by the fixture, so that each scene's preparation finds it loaded.
        engine->fonts.retainFont(1, true);
        if (!engine->fonts.getTextFace(1))
            std::abort();
    }
    // A credits scene with its three layout elements, set up, its roll not yet made.
    ESceneCredits* creditsScene() {
        auto* scene = new ESceneCredits(content.get());
        scene->localName = internString("credits");
        scene->fullName = scene->localName;
        scene->folder = internString("data/scenes");
        ESceneElement* target = addElement(scene, "e_credits_target", 512, 700, 10, 10);
        target->cxValue.setNumber(512.0f);
        target->cyValue.setNumber(700.0f);
        addElement(scene, "e_credits_title", 0, 0, 600, 30)->fontId = 1;
        addElement(scene, "e_credits_text", 0, 0, 400, 20)->fontId = 1;
        scene->buildUpdateOrder();
        scene->setUpAfterLoad();
        return scene;
    }
    VySceneImage* picture(const char* file) {
        auto image = std::make_unique<VySceneImage>();
        image->setTexture(file);
        pictures.push_back(std::move(image));
        return pictures.back().get();
    }
    static ESceneElement* addElement(VyScene* scene, const char* name, float x, float y, float w, float h) {
        ESceneElement* element = scene->elementPool.produce();
        element->init(scene, name);
        element->xValue.setNumber(x);
        element->yValue.setNumber(y);
        element->baseWidth = w;
        element->baseHeight = h;
        scene->elementList().append(element);
        return element;
    }
};

ExtrasFixture& fixture() {
    static ExtrasFixture* made = new ExtrasFixture;
    return *made;
}

void untangleTick(benchmark::State& state) {
    ExtrasFixture& f = fixture();
    for (auto _ : state)
        f.untangle->tick();
    state.SetItemsProcessed(state.iterations() * 60 * 59);
}
BENCHMARK(untangleTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The string test alone, without the base scene's tick.
void untangleCheck(benchmark::State& state) {
    ExtrasFixture& f = fixture();
    for (auto _ : state) {
        f.untangle->active = true;
        f.untangle->checkStrings();
    }
}
BENCHMARK(untangleCheck)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void stringsDrawn(benchmark::State& state) {
    ExtrasFixture& f = fixture();
    f.untangle->active = true;
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        f.untangle->drawStrings();
        f.engine->endBatch();
        glFinish();
        f.window->flipBackBuffer(false);
    }
}
BENCHMARK(stringsDrawn)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The quads drawStrings draws, in its order, with the element each is drawn with.
struct Quad {
    ESceneElement* element;
    std::array<float, 8> corners;
};

std::vector<Quad> stringQuads(ExtrasFixture& f) {
    std::vector<Quad> quads;
    for (const VySceneUntangle::UntangleString* string : f.untangle->strings) {
        VyFigure* figure = string->tangled ? string->tangledFigure : string->normalFigure;
        const float ax = string->pinA->xValue.payload.number, ay = string->pinA->yValue.payload.number;
        const float bx = string->pinB->xValue.payload.number, by = string->pinB->yValue.payload.number;
        const float theta = std::atan2(ay - by, ax - bx);
        const float x0 = ax - std::cos(theta), y0 = ay - std::sin(theta);
        const float x1 = bx + std::cos(theta), y1 = by + std::sin(theta);
        const float length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
        figure->setAngle(1.0f - theta * 57.29578f);
        const int step = std::max(1, int(roundToInt(figure->scaleX * figure->width)) - 1);
        for (float s = 0.0f; s <= length; s += float(step)) {
            figure->setX(float(roundToInt(x0 + (x1 - x0) * s / length)));
            figure->setY(float(roundToInt(y0 + (y1 - y0) * s / length)));
            Quad quad{figure->element, {}};
            figure->corners(quad.corners.data());
            quads.push_back(quad);
        }
    }
    return quads;
}

void quadsDrawn(benchmark::State& state) {
    ExtrasFixture& f = fixture();
    const std::vector<Quad> quads = stringQuads(f);
    float rect[4] = {};
    f.normal->picture->frameRect(0, &rect[0], &rect[1], &rect[2], &rect[3]);
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        for (const Quad& quad : quads)
            quad.element->drawQuad(quad.element->picture, 1.0f, quad.corners.data(), rect);
        f.engine->endBatch();
        glFinish();
        f.window->flipBackBuffer(false);
    }
    state.counters["quads"] = double(quads.size());
}
BENCHMARK(quadsDrawn)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void creditsPrepared(benchmark::State& state) {
    ExtrasFixture& f = fixture();
    for (auto _ : state) {
        if (!f.credits->loadCreditsFile() || f.credits->entries.count() < 2000)
            std::abort();
        benchmark::DoNotOptimize(f.credits->entries[1999].column);
    }
}
BENCHMARK(creditsPrepared)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void creditsParsedAlone(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_file("data/scenes/credits.xml"))
            std::abort();
        benchmark::DoNotOptimize(document.first_child());
    }
}
BENCHMARK(creditsParsedAlone)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The 50 line elements filled again from the first line, as every entry into the scene does:
// each line placed, given its look and its text measured.
void creditsLinesFilled(benchmark::State& state) {
    ExtrasFixture& f = fixture();
    static ESceneCredits* scene = [&f] {
        ESceneCredits* made = f.creditsScene();
        made->prepareRoll();
        if (made->slotCount != ESceneCredits::SLOT_LIMIT || !made->slots)
            std::abort();
        return made;
    }();
    for (auto _ : state) {
        scene->enter();
        benchmark::DoNotOptimize(scene->slots[49]->baseHeight);
    }
    // Each line measured in the font, not left at its template's height.
    if (scene->nextEntry != ESceneCredits::SLOT_LIMIT || !f.engine->fonts.getTextFace(scene->slots[49]->fontId) ||
        scene->slots[49]->baseHeight <= 0.0f)
        std::abort();
}
BENCHMARK(creditsLinesFilled)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

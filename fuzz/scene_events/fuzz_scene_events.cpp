// A game's own scripts let loose on what the engine walks: the real engine boots the fixture
// game quiet_harbour (tests/support/EngineHarness.h) started in a scene of one kind, whose
// script has a handler bound to every event that kind fires; the input chooses what each
// handler does, from the commands that change scenes, elements and minigame state (the kind's
// resets and new rows, scene changes away and back, restarts from the files, which unload and
// load scenes, hiding and showing, clones, reparenting, game-wide variables set to an element
// and read or used later, what an event passed kept or hidden), then the game is played for
// 600 ticks with the pointer moved, clicked and held where the input says, and drawn.
//
// The input, byte by byte:
// - the kind (low six bits; VY_FUZZ_SCENE_KIND names one instead: location, ho, iho,
//   ball_chain, bubble_shooter, mahjong, match3, untangle, credits, grid_match3, guide) and
//   how the game loads its scenes (high bit: lazily, a scene's tree when first wanted, and
//   reaching a scene unloads the trees the game's unload helper names for it; with the next
//   bit also: one scene loaded at a time, so that every scene change unloads the scene left);
// - the handlers: per event of the kind's scene (its table below, then the scene events every
//   scene fires), per element of the scene (clicked, hovered, left), then the same for the
//   lazily loaded cove (scene events and its elements, one of them masked) and the lighthouse
//   (scene events; reaching it unloads the cove): a byte whose low two bits count the
//   handler's commands, and two bytes per command, the family and its argument (which
//   element, scene, reset or formal);
// - the play, three bytes a step: what the pointer does (low three bits: move, click, press,
//   let go, Escape) and for how many ticks (1 to 16, the high four bits), and where over the
//   1024 x 768 window (x * 4, y * 3).
// Kinds the fixture game lacks (untangle, credits, grid_match3, the strategy guide) are written
// into the data folder of the run.
// VY_FUZZ_SHOW_SCRIPTS set: the handlers an input makes and the game's log are printed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Input.h"
#include "platform/system/KSystem.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "tests/minigames/grid_match3/LevelBytes.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogText.h"

namespace {

// An event a scene fires into its script: a scene signal ("on !name"), or a function with its
// count of formals.
struct Event {
    const char* name;
    int formals;  // -1: a signal
};

// One kind of scene of the fixture game.
struct Kind {
    const char* name;
    const char* scene;
    const char* script;  // below the data folder
    std::vector<Event> events;
    // Elements of the scene, as its script names them ($name).
    std::vector<const char*> elements;
    // The kind's resets and other game-state commands, whole.
    std::vector<const char*> resets;
    // Writes the scene into the data folder, for a kind the fixture game lacks; null: none.
    void (*write)(EngineHarness& harness) = nullptr;
};

void writeUntangle(EngineHarness& harness);
void writeCredits(EngineHarness& harness);
void writeGrid(EngineHarness& harness);
void writeGuide(EngineHarness& harness);

// What every scene fires: entering and leaving, the scene change that brings it, clicks that
// hit nothing.
const std::vector<Event> SCENE_EVENTS = {{"enter", -1}, {"entered", -1},     {"leaving", -1},
                                         {"leave", -1}, {"dummy_click", -1}, {"e_fun_fade_to_scene", 0},
                                         {"open", -1},  {"close", -1}};

std::vector<Event> withSceneEvents(std::vector<Event> own) {
    own.insert(own.end(), SCENE_EVENTS.begin(), SCENE_EVENTS.end());
    return own;
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> list = {
        {"location",
         "quay",
         "data/scenes/quay/quay.script",
         withSceneEvents({}),
         {"water", "crate", "lamp", "door", "rope", "chain", "net", "bollard", "hook"},
         {"open zz_chest", "close zz_chest"}},
        {"ho",
         "quay_ho_attic",
         "data/scenes/quay/attic/ho_attic.script",
         withSceneEvents({{"ho_init", -1},
                          {"ho_finish", -1},
                          {"ho_init_iteration", 0},
                          {"ho_punishment", 0},
                          {"e_on_enable_ho_item", 1},
                          {"e_on_remove_sil_ho_item", 1}}),
         {"floor", "ho_boat"},
         {}},
        {"iho",
         "quay_iho_workshop",
         "data/scenes/quay/workshop/iho_workshop.script",
         withSceneEvents({{"ho_init", -1},
                          {"ho_finish", -1},
                          {"iho_finished", 0},
                          {"ho_punishment", 0},
                          {"e_on_enable_ho_item", 1},
                          {"e_on_remove_sil_ho_item", 1}}),
         {"floor", "sil_gear", "iho_gear_01", "iho_gear_02", "iho_rope", "vice", "hook"},
         {}},
        {"ball_chain",
         "zuma",
         "data/scenes/zuma/zuma.script",
         withSceneEvents(
             {{"onBallReachedEnd", 3}, {"onHit", 3}, {"onDestroyed", 3}, {"onChangeFigure", 3}, {"onGunFired", 3}}),
         {"channel", "render", "gun", "ball_00", "ball_01", "cp_00", "place_00", "bomb"},
         {"call zuma_reset", "call swap_bullets"}},
        {"bubble_shooter",
         "bubbleshooter",
         "data/scenes/bubbleshooter/bubbleshooter.script",
         withSceneEvents({{"onBulletWallHit", 3},
                          {"onBulletHit", 3},
                          {"onBubbleDrop", 3},
                          {"onBubbleDroped", 3},
                          {"onDestroyed", 3},
                          {"onNewRow", 0},
                          {"onStartReset", 0},
                          {"onReset", 0},
                          {"onGunFired", 3},
                          {"onGunAddFigure", 3},
                          {"onGunChangeFigure", 0}}),
         {"frame", "render", "table", "gun", "bubble_00", "bubble_01", "place_00"},
         {"call bubbleshooter_reset", "call bubbleshooter_effect_reset", "call e_new_row", "call e_switch_bubble"}},
        {"mahjong",
         "mg_tiles",
         "data/scenes/mg_tiles/mg_tiles.script",
         withSceneEvents({{"e_mj_on_select", 2},
                          {"e_mj_on_bad_select", 2},
                          {"e_mj_on_match_normal", 2},
                          {"e_mj_on_match_special", 2},
                          {"e_mj_on_finish", 0}}),
         {"table", "mj_normal_00", "mj_normal_01", "mj_special_00"},
         {"call e_mahjong_reset", "call e_mahjong_reset 1"}},
        {"match3",
         "match3_cogs",
         "data/scenes/match3_cogs/match3_cogs.script",
         withSceneEvents({{"onDroped", 3},
                          {"onDestroyed", 3},
                          {"onMove", 3},
                          {"onStartDestroying", 3},
                          {"onClick", 3},
                          {"onSelected", 3},
                          {"onResetFigures", 3}}),
         {"back", "board", "k_red", "k_green", "k_star", "k_tut1"},
         {"call match3_reset", "call match3_skipTutorial", "call match3_changeFigure"}},
        {"untangle",
         "mg_untangle",
         "data/scenes/mg_untangle/mg_untangle.script",
         withSceneEvents({{"on_untangle_game_over", 0}}),
         {"board", "untangle_pin_1", "untangle_pin_2", "untangle_pin_3", "untangle_pin_4", "untangle_pin_5"},
         {"clear_untangle_strings", "new_untangle_string $untangle_pin_1 $untangle_pin_2",
          "new_untangle_string $untangle_pin_2 $untangle_pin_3", "new_untangle_string $untangle_pin_5 $untangle_pin_5"},
         writeUntangle},
        {"credits",
         "credits",
         "data/scenes/credits/credits.script",
         withSceneEvents(
             {{"e_on_end_credits", 0}, {"e_on_text_enter", 2}, {"e_on_text_leave", 2}, {"e_on_text_set", 2}}),
         {"back", "e_credits_target", "e_credits_title", "e_credits_text"},
         {"set #e_speed 400", "set #e_paused 1", "set #e_paused 0", "set #e_vertical_offset -300"},
         writeCredits},
        {"grid_match3",
         "grid_pool",
         "data/scenes/grid_pool/grid_pool.script",
         withSceneEvents({{"e_m3_on_drag_in", 2},
                          {"e_m3_on_drag_in_figure", 2},
                          {"e_m3_on_mouse_up", 0},
                          {"e_m3_on_select", 2},
                          {"e_m3_on_diselect", 2},
                          {"e_m3_on_drag", 3},
                          {"e_m3_on_drop", 2},
                          {"e_m3_on_drop_to_border", 2},
                          {"e_m3_on_spawn", 3},
                          {"e_m3_on_mix", 1},
                          {"e_m3_on_match", 4},
                          {"e_m3_on_idle_reset", 1},
                          {"e_m3_on_arrow_needed", 1}}),
         {"back", "match3", "figure_00", "figure_01", "figure_02"},
         // The board commands take the board an event passed, kept in ##keep (family 12).
         {"reset ##keep", "fire_light_surf ##keep 5", "emit_pulse ##keep 1 1 5 0", "get_figures #figures ##keep 1"},
         writeGrid},
        {"guide",
         "guide",
         "data/scenes/guide/guide.script",
         withSceneEvents({}),
         {"book", "sg_title", "sg_text", "sg_toc_title", "sg_toc_text", "sg_image_01", "sg_image_02"},
         {"call e_sg_next_page", "call e_sg_prev_page", "call e_sg_goto_toc", "call e_sg_goto_page 1 1",
          "call e_sg_goto_page 0 0", "call e_sg_goto_page 9 9"},
         writeGuide},
    };
    return list;
}

// The cove, a lazily loaded tree of the fixture game: reaching the lighthouse unloads it when
// the game loads lazily (and any scene change does with one scene loaded at a time). Its rock is
// masked by "mask_fuzz" (a group of that name masks its members with the element of that name),
// which the harness adds to its scene.
const char* const COVE_SCRIPT = "data/cove/cove.script";
const char* const COVE_SCENE = "data/cove/cove.scene";
const char* const COVE_MASK =
    "O mask_fuzz\nI scenes/pics/crate.png\nW 60\nH 60\nX 1\nK 300\nY 1\nK 200\nZ 1\nK 4\n"
    "C mask_fuzz\nc rock\n";
const std::vector<const char*> COVE_ELEMENTS = {"sand", "rock", "mask_fuzz"};
// Reaching the lighthouse unloads the cove (the game's unload helper says so).
const char* const LIGHTHOUSE_SCRIPT = "data/scenes/lighthouse/lighthouse.script";
const std::vector<const char*> LIGHTHOUSE_ELEMENTS = {"wall", "lens"};
// Where a handler's scene change goes (the kind's own scene is added).
const std::vector<const char*> SCENES = {"quay", "cove", "slipway", "lighthouse"};

std::string readData(EngineHarness& harness, const std::string& relative) {
    std::ifstream file(harness.dataFolder() + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void appendData(EngineHarness& harness, const std::string& relative, const std::string& text) {
    std::string old = readData(harness, relative);
    if (!old.empty() && old.back() != '\n')
        old += '\n';
    harness.writeData(relative, old + text);
}

// A scene file's element: a picture (or none) at a place.
std::string sceneElement(const char* name, const char* picture, int w, int h, int x, int y, int z) {
    std::string text = std::string("O ") + name + "\n";
    if (picture)
        text += std::string("I ") + picture + "\n";
    return text + "W " + std::to_string(w) + "\nH " + std::to_string(h) + "\nX 1\nK " + std::to_string(x) +
           "\nY 1\nK " + std::to_string(y) + "\nZ 1\nK " + std::to_string(z) + "\n";
}

void addScene(EngineHarness& harness, const char* name, const char* folder) {
    appendData(harness, "data/main/scenes.cfg", std::string(name) + "=" + folder + name + "\n");
}

// Five pegs in a star, their ropes tied anew on every arrival while tangled (the script's own
// "on !entered" runs before the handlers the harness adds).
void writeUntangle(EngineHarness& harness) {
    const char* folder = "data/scenes/mg_untangle/";
    harness.writeData(std::string(folder) + "pin.tga", readData(harness, "data/scenes/quay/lamp.tga"));
    harness.writeData(std::string(folder) + "rope.tga", readData(harness, "data/scenes/quay/rope.tga"));
    harness.writeData(std::string(folder) + "board.tga", readData(harness, "data/scenes/quay/water.tga"));
    std::string scene = sceneElement("board", "board.tga", 1024, 768, 512, 384, 100) +
                        sceneElement("untangle_string", "rope.tga", 14, 8, -200, -200, 50) +
                        sceneElement("untangle_string_tangled", "rope.tga", 14, 8, -200, -240, 50);
    const int pins[5][2] = {{512, 180}, {720, 560}, {300, 560}, {720, 300}, {300, 300}};
    for (int i = 0; i < 5; i++)
        scene += sceneElement(("untangle_pin_" + std::to_string(i + 1)).c_str(), "pin.tga", 40, 40, pins[i][0],
                              pins[i][1], 20);
    harness.writeData(std::string(folder) + "mg_untangle.scene", scene);
    harness.writeData(std::string(folder) + "mg_untangle.script",
                      "on !entered {\n clear_untangle_strings\n new_untangle_string $untangle_pin_1 $untangle_pin_2\n"
                      " new_untangle_string $untangle_pin_2 $untangle_pin_5\n"
                      " new_untangle_string $untangle_pin_5 $untangle_pin_4\n"
                      " new_untangle_string $untangle_pin_4 $untangle_pin_3\n"
                      " new_untangle_string $untangle_pin_3 $untangle_pin_1\n}\n");
    addScene(harness, "mg_untangle", folder);
}

// A short roll: a heading and names, rolling fast, so that lines enter, leave and end in the
// ticks of a run.
void writeCredits(EngineHarness& harness) {
    const char* folder = "data/scenes/credits/";
    harness.writeData(std::string(folder) + "back.tga", readData(harness, "data/scenes/quay/water.tga"));
    harness.writeData(std::string(folder) + "credits.scene",
                      sceneElement("back", "back.tga", 1024, 768, 512, 384, 100) +
                          sceneElement("e_credits_target", nullptr, 10, 10, 512, 700, 3) +
                          sceneElement("e_credits_title", nullptr, 600, 30, -1000, -1000, 2) +
                          sceneElement("e_credits_text", nullptr, 400, 20, -1000, -1000, 2));
    std::string rows;
    for (int i = 0; i < 12; i++)
        rows += std::string("<Row><Cell ss:StyleID=\"") + (i % 4 == 0 ? "H" : "N") +
                "\"><Data ss:Type=\"String\">Line " + std::to_string(i) + "</Data></Cell></Row>\n";
    harness.writeData(std::string(folder) + "credits.xml",
                      "<?xml version=\"1.0\"?>\n<Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
                      "<Styles><Style ss:ID=\"H\"><Font ss:Bold=\"1\"/><Alignment ss:Horizontal=\"Center\"/></Style>"
                      "<Style ss:ID=\"N\"><Alignment ss:Horizontal=\"Left\"/></Style></Styles>\n"
                      "<Worksheet ss:Name=\"Credits\"><Table>\n" +
                          rows + "</Table></Worksheet></Workbook>\n");
    harness.writeData(std::string(folder) + "credits.script", "init {\n set #e_speed 200\n}\n");
    appendData(harness, "data/templates.cfg", "credits=ESceneCredits\n");
    addScene(harness, "credits", folder);
}

// A 5 x 5 board of three kinds of figure (the level file as the grid tests make it).
void writeGrid(EngineHarness& harness) {
    const char* folder = "data/scenes/grid_pool/";
    const char* pictures[] = {"water", "crate", "lamp", "rope"};
    for (const char* picture : pictures)
        harness.writeData(std::string(folder) + picture + ".tga",
                          readData(harness, std::string("data/scenes/quay/") + picture + ".tga"));
    std::string scene = sceneElement("back", "water.tga", 1024, 768, 512, 384, 100) +
                        sceneElement("match3", "water.tga", 300, 300, 512, 384, 50);
    for (int i = 0; i < 3; i++)
        scene += sceneElement(("figure_0" + std::to_string(i)).c_str(), (std::string(pictures[i + 1]) + ".tga").c_str(),
                              56, 56, -200, 100, 10);
    harness.writeData(std::string(folder) + "grid_pool.scene", scene);
    harness.writeData(std::string(folder) + "grid_pool.script", "");
    harness.writeData(std::string(folder) + "grid_pool.m3bin", m3test::levelFile({m3test::filledTable(5, 5, 3)}));
    appendData(harness, "data/templates.cfg", "grid_pool=NSMatch3::EMatch3\n");
    addScene(harness, "grid_pool", folder);
}

// A book of two chapters, the second of two pages with two screens each; its texts name fonts
// the fixture game does not have.
void writeGuide(EngineHarness& harness) {
    const char* folder = "data/scenes/guide/";
    harness.writeData(std::string(folder) + "book.tga", readData(harness, "data/scenes/quay/water.tga"));
    for (const char* picture : {"water", "boat", "crate"})
        harness.writeData(std::string("data/strategy_guide/screens/") + picture + ".png",
                          readData(harness, std::string("scenes/pics/") + picture + ".png"));
    std::string scene = sceneElement("book", "book.tga", 1024, 768, 512, 384, 100);
    const char* texts[] = {"sg_title", "sg_text", "sg_toc_title", "sg_toc_text"};
    for (int i = 0; i < 4; i++)
        scene += sceneElement(texts[i], nullptr, 460, i == 1 ? 480 : 40, 385, 120 + 100 * i, 50) + "G " +
                 (i == 0 ? "2" : "1") + " 0 64 44 24 0 " + (i % 2 == 0 ? "1" : "0") + " 0 0 0 0 0\n";
    // The guide lays its pages out only with all five image places.
    for (int i = 1; i <= 5; i++)
        scene += sceneElement(("sg_image_0" + std::to_string(i)).c_str(), nullptr, 300, 120, 760, 60 + 130 * i, 40);
    harness.writeData(std::string(folder) + "guide.scene", scene);
    harness.writeData(std::string(folder) + "guide.script", "init {\n set #no_hud 1\n}\n");
    harness.writeData("data/strategy_guide/guide.xml",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xml>\n<toc>\n<h2>Walkthrough</h2>\n<ul>"
                      "<li>1. The quay</li><li>2. The cove</li></ul>\n</toc>\n<guide>\n"
                      "<chapter><h2>The quay</h2><page><ul><li>1. Look around.</li></ul><img src=\"water.png\"/>"
                      "</page></chapter>\n"
                      "<chapter><h2>The cove</h2><page><ul><li>1. The rock.</li><li>2. The sand.</li></ul>"
                      "<img src=\"boat.png\"/><img src=\"crate.png\"/></page><page><ul><li>3. Back.</li></ul>"
                      "<img src=\"water.png\"/><img src=\"missing.png\"/></page></chapter>\n</guide>\n</xml>\n");
    appendData(harness, "data/templates.cfg", "guide=VySceneStrategyGuide\n");
    addScene(harness, "guide", folder);
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_at >= m_size; }
    std::uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// One command of a handler, in the scene whose elements are `elements`.
std::string command(const Kind& kind, const std::vector<const char*>& elements, int formals, std::uint8_t family,
                    std::uint8_t argument, int& clones) {
    const char* element = elements[argument % elements.size()];
    const char* other = elements[(argument / 16u) % elements.size()];
    const std::string scene = argument % (SCENES.size() + 1) == SCENES.size()
                                  ? std::string(kind.scene)
                                  : std::string(SCENES[argument % (SCENES.size() + 1)]);
    switch (family % 13) {
    case 0:
        if (!kind.resets.empty())
            return kind.resets[argument % kind.resets.size()];
        return std::string("hide $") + element;
    case 1: return "goto " + scene;
    case 2: return "goto_clean " + scene;
    case 3: return std::string("hide $") + element;
    case 4: return std::string("show $") + element;
    case 5: return std::string("clone_element $") + element + " fuzz_clone_" + std::to_string(clones++);
    case 6: return std::string("set ##keep $") + element;
    case 7: return "set ##keep_x ##keep.x";
    case 8: return argument & 1 ? "hide ##keep" : "show ##keep";
    case 9: return std::string("set_parent $") + element + " $" + other;
    case 10:
        return argument & 1 ? std::string("set_parent $") + element + " ##keep"
                            : std::string("clone_element ##keep fuzz_clone_") + std::to_string(clones++);
    case 11: return std::string("goto ") + kind.scene;
    default:
        // What the event passed (a credits line, a board, a figure, a number): kept, or hidden.
        if (formals <= 0)
            return "set ##keep_x ##keep.x";
        const std::string formal = "%fuzz_" + std::to_string((argument / 2) % formals);
        return argument & 1 ? "hide " + formal : "set ##keep " + formal;
    }
}

std::string body(const Kind& kind, const std::vector<const char*>& elements, int formals, Input& input, int& clones) {
    std::string text;
    const int count = input.next() % 4;
    for (int i = 0; i < count; i++) {
        const std::uint8_t family = input.next();
        const std::uint8_t argument = input.next();
        text += " " + command(kind, elements, formals, family, argument, clones) + "\n";
    }
    return text;
}

std::string handler(const Event& event, const std::string& commands) {
    if (event.formals < 0)
        return std::string("on !") + event.name + " {\n" + commands + "}\n";
    std::string text = std::string("fun ") + event.name;
    for (int i = 0; i < event.formals; i++)
        text += " %fuzz_" + std::to_string(i);
    return text + " {\n" + commands + "}\n";
}

// Each element's pointer events: clicked, hovered, left.
std::string elementHandlers(const Kind& kind, const std::vector<const char*>& elements, Input& input, int& clones) {
    std::string text;
    for (const char* element : elements) {
        text += std::string("action fuzz_") + element + " $" + element + " {\n init {\n  enable\n }\n";
        for (const char* event : {"on_click", "on_hover", "on_mouse_out"})
            text += std::string(" ") + event + " {\n" + body(kind, elements, 0, input, clones) + " }\n";
        text += "}\n";
    }
    return text;
}

// The first byte: the kind (low six bits), whether the game loads its scenes lazily (the high
// bit: a scene's tree loads when first wanted, and reaching a scene unloads the trees the game's
// unload helper names for it: the lighthouse unloads the cove) and, so, whether it keeps only
// one scene loaded (the next bit: every scene change unloads the scene left).
const Kind* chooseKind(std::uint8_t first) {
    const char* named = std::getenv("VY_FUZZ_SCENE_KIND");
    if (named && *named) {
        for (const Kind& kind : kinds())
            if (std::strcmp(kind.name, named) == 0)
                return &kind;
        std::fprintf(stderr, "VY_FUZZ_SCENE_KIND=%s names no scene kind of this harness\n", named);
        std::abort();
    }
    return &kinds()[(first & 0x3F) % kinds().size()];
}

VyContent* contentOf(EngineHarness& harness) {
    VyEngine* engine = harness.game() ? harness.game()->engine() : nullptr;
    return engine ? engine->currentContent : nullptr;
}

// The start: the game's own first scene change takes a few frames; a handler that changes
// scene again at once keeps it from ever settling, so the play starts after this many anyway.
constexpr int SETTLE_FRAMES = 20;

// The play: the pointer moved, clicked or held over the window, for some hundreds of ticks, in
// frames of one to sixteen ticks each (the content runs exactly the step's ticks in its frame),
// so that it is drawn once a step.
void play(EngineHarness& harness, Input& input) {
    constexpr int TICKS = 600;
    int ticks = 0;
    while (ticks < TICKS && harness.isRunning()) {
        const std::uint8_t action = input.empty() ? 0xF0 : input.next();
        const int x = input.next() * 4;
        const int y = input.next() * 3;
        // Low three bits: what the pointer does; high four bits: the step's ticks.
        switch (action & 7) {
        case 0:
        case 1: harness.moveMouse(x, y); break;
        case 2:
        case 3: harness.click(x, y); break;
        case 4: harness.pressButton(x, y); break;
        case 5: harness.releaseButton(x, y); break;
        default: harness.pressKey(VK_ESCAPE); break;
        }
        const int step = 1 + (action >> 4);
        if (VyContent* content = contentOf(harness))
            content->forcedTickCount = step;
        if (harness.runFrames(1) != 1)
            break;
        ticks += step;
    }
}

}  // namespace

// Each input boots the engine and lets it go: AddressSanitizer's default quarantine (256 MB of
// freed blocks kept poisoned) would take the harness past its 512 MB cap on its own, as the
// engine itself holds some 250 MB (the software renderer's included). 16 MB still holds every
// block an input frees in its last ticks, where a handler's use of what it freed falls. (The
// build's own default, cmake/VySanitizerDefaults.c, is kept.)
extern "C" const char* vy_asan_program_options() {
    return "intercept_tls_get_addr=0:quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        return true;
    }();
    (void)started;
    Input input(data, size);
    const std::uint8_t first = input.next();
    const Kind& kind = *chooseKind(first);
    {
        EngineHarness harness;
        if (!harness.useFixtureGame("quiet_harbour"))
            std::abort();
        harness.writeData("data/game.cfg", std::string("startup=") + kind.scene + "\n" +
                                               ((first & 0x80) ? "lazy_load=1\n" : "") +
                                               ((first & 0xC0) == 0xC0 ? "single_scene=1\n" : ""));
        if (kind.write)
            kind.write(harness);
        int clones = 0;
        std::string handlers;
        for (const Event& event : kind.events)
            handlers += handler(event, body(kind, kind.elements, event.formals, input, clones));
        handlers += elementHandlers(kind, kind.elements, input, clones);
        appendData(harness, kind.script, handlers);
        std::string cove;
        for (const Event& event : SCENE_EVENTS)
            cove += handler(event, body(kind, COVE_ELEMENTS, event.formals, input, clones));
        cove += elementHandlers(kind, COVE_ELEMENTS, input, clones);
        appendData(harness, COVE_SCRIPT, cove);
        appendData(harness, COVE_SCENE, COVE_MASK);
        std::string lighthouse;
        for (const Event& event : SCENE_EVENTS)
            lighthouse += handler(event, body(kind, LIGHTHOUSE_ELEMENTS, event.formals, input, clones));
        appendData(harness, LIGHTHOUSE_SCRIPT, lighthouse);
        if (std::getenv("VY_FUZZ_SHOW_SCRIPTS"))
            std::fprintf(stderr, "---- %s\n%s---- %s\n%s---- %s\n%s", kind.script, handlers.c_str(), COVE_SCRIPT,
                         cove.c_str(), LIGHTHOUSE_SCRIPT, lighthouse.c_str());
        win32::srand(1);
        if (harness.boot() && harness.runUntil([&harness] { return contentOf(harness) != nullptr; }, 600) > 0) {
            harness.runUntilContentSettles(SETTLE_FRAMES);
            if (contentOf(harness))
                play(harness, input);
        }
        if (std::getenv("VY_FUZZ_SHOW_SCRIPTS"))
            std::fprintf(stderr, "---- the log\n%s", logText().c_str());
    }
    clearLogBuffer();
    return 0;
}

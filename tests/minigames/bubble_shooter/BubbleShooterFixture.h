// A bubble-shooter scene made by the tests: four kinds "bubble_00".."bubble_03" of width 20 (each
// with a picture of no texture), a table 210 x 200 with its top-left corner at (0, 0) (so 10
// columns and 11 rows of fields 20 wide, rows 17.32 apart), the "render" surface, the gun at
// (105, 180) and the two bullet places. Fields can be filled by hand, so positions are easy to
// read: field (r, c) lies at x = 10 + 20c (+10 in odd rows), y = 10 + 17.32r.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "source/minigames/bubble_shooter/VySceneBubbleShooter.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/SceneObjects/SceneTestSupport.h"

class BubbleShooterTest : public SceneTest {
protected:
    using Figure = VySceneBubbleShooter::Figure;
    using Field = VySceneBubbleShooter::Field;

    BubbleShooterTest() {
        win32::srand(1);
        scene = adoptScene<VySceneBubbleShooter>("bubbleshooter");
    }

    ESceneElement* pictured(const char* name, float x, float y, float w, float h) {
        ESceneElement* element = addElement(scene, name, x, y, w, h);
        element->picture = VySceneImage::produceFrom(&scene->imagePool);
        return element;
    }

    // The scene's content; kinds get their custom properties from props (name=value pairs per
    // kind). No tick is run.
    void build(int kinds = 4, float tableWidth = 210.0f, float tableHeight = 200.0f) {
        std::string text;
        for (int i = 0; i < kinds; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "bubble_%02d", i % 100);
            ESceneElement* kind = pictured(name, -100.0f, -100.0f, 20.0f, 20.0f);
            kindElements.push_back(kind);
            setElement(std::string("$k") + std::to_string(i), kind);
            text += "set $bubble[" + std::to_string(i) + "] $k" + std::to_string(i) + "\n";
        }
        table = addElement(scene, "table", tableWidth / 2.0f, tableHeight / 2.0f, tableWidth, tableHeight);
        setElement("#_table", table);
        render = pictured("render", 512, 384, 1024, 768);
        gun = addElement(scene, "gun", 105, 180, 40, 40);
        place0 = pictured("place_00", 105, 0, 20, 20);
        place1 = pictured("place_01", 150, 0, 20, 20);
        scene->buildUpdateOrder();
        if (!text.empty())
            run(text);
    }
    // Built, with the given properties on kinds, no random starting rows, and started.
    void start(int kinds = 4) {
        build(kinds);
        set("#e_start_with_random_rows", -1);
        tick(2);
        ASSERT_TRUE(scene->started);
    }
    void property(int kind, const char* name, float value) {
        kindElements[std::size_t(kind)]->findCustomProperty(name, true)->value.setNumber(value);
    }

    void setElement(const std::string& name, ESceneElement* element) {
        scene->scriptContext->findOrCreateVariable(name.c_str())->value->setPointer(vtElement, element);
    }
    void run(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        const std::string name = "test_step_" + std::to_string(runs++);
        define("fun " + name + " {\n" + text + "}\n");
        context->findOrCreateFunction(harness.intern(name.c_str()))->call(true, nullptr);
    }
    void define(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        context->parseText(text.c_str(), &context->topLevelBlock, "bubble_test", false);
        context->link();
        context->runInitBlocks();
        context->run();
    }
    float number(const char* name) {
        EValue* value = scene->scriptContext->findOrCreateVariable(name)->value;
        return value && value->type == vtNumber ? value->payload.number : -12345.0f;
    }
    void set(const char* name, float value) {
        scene->scriptContext->findOrCreateVariable(name)->value->setNumber(value);
    }
    // Counts every event in "#n_<event>"; bubble events also keep the kind in "#kind_<event>".
    void recordEvents() {
        std::string text;
        for (const char* name : {"onGunAddFigure", "onGunFired", "onBulletWallHit", "onBulletHit", "onDestroyed",
                                 "onBubbleDrop", "onBubbleDroped"})
            text += std::string("fun ") + name + " %kind %x %y {\n add #n_" + name + " 1\n set #kind_" + name +
                    " %kind\n}\n";
        for (const char* name : {"onGunChangeFigure", "onNewRow", "onStartReset", "onReset"})
            text += std::string("fun ") + name + " {\n add #n_" + name + " 1\n}\n";
        define(text);
    }
    int count(const std::string& event) {
        const float value = number(("#n_" + event).c_str());
        return value == -12345.0f ? 0 : int(value);
    }

    void tick(int count = 1) {
        for (int i = 0; i < count; i++) {
            content()->interaction.pointerX = pointerX;
            content()->interaction.pointerY = pointerY;
            content()->interaction.pressEdge = clickNow;
            // The bullet place sits in the gun.
            place0->cxValue.setNumber(105.0f);
            place0->cyValue.setNumber(180.0f);
            scene->tick();
            clickNow = false;
        }
    }
    // Aims at a point and clicks there (seen by the next tick).
    void shoot(float x, float y) {
        pointerX = x;
        pointerY = y;
        tick();
        clickNow = true;
        tick();
    }
    // Ticks until the bullet is gone and nothing is bursting or falling (at most limit ticks).
    int settle(int limit = 3000) {
        int ticks = 0;
        while (ticks < limit && (scene->bullet || scene->pending > 0 || scene->falling.count() > 0)) {
            tick();
            ticks++;
        }
        return ticks;
    }

    Field* field(int row, int column) { return scene->fieldAt(row, column); }
    Figure* put(int row, int column, int kind) {
        Figure* bubble = scene->makeBubble(kind);
        scene->placeInField(bubble, field(row, column));
        return bubble;
    }
    // The grid as text, one line per row: the kind digit or "." (and "x" for a disabled field).
    std::string grid(int rows = -1) {
        std::string text;
        const int last = rows < 0 ? scene->rows : rows;
        for (int r = 0; r < last; r++) {
            for (int c = 0; c < scene->columns; c++) {
                Field* f = field(r, c);
                text += f->bubble ? char('0' + f->bubble->kindIndex) : (f->disabled ? 'x' : '.');
            }
            text += '\n';
        }
        return text;
    }

    VySceneBubbleShooter* scene = nullptr;
    std::vector<ESceneElement*> kindElements;
    ESceneElement* table = nullptr;
    ESceneElement* render = nullptr;
    ESceneElement* gun = nullptr;
    ESceneElement* place0 = nullptr;
    ESceneElement* place1 = nullptr;
    float pointerX = 105.0f;
    float pointerY = 0.0f;
    bool clickNow = false;
    int runs = 0;
};

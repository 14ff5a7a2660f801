// A ball-chain scene made by the tests: control points "cp_NN" for the path, three ball kinds
// "ball_00".."ball_02" of width 20 (each with a picture of no texture), the "render" surface,
// the two bullets, the gun at (512, 700), and optional "bomb" and "slow" pictures. Chains can
// be laid out by hand on a straight path along y = 100 from x = 0 (path position p is at
// x = p), so positions and distances are easy to read.
#pragma once

#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "source/minigames/ball_chain/VySceneZuma.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/SceneObjects/SceneTestSupport.h"

class BallChainTest : public SceneTest {
protected:
    BallChainTest() {
        win32::srand(1);
        scene = adoptScene<VySceneZuma>("zuma");
    }

    ESceneElement* pictured(const char* name, float x, float y, float w, float h) {
        ESceneElement* element = addElement(scene, name, x, y, w, h);
        element->picture = VySceneImage::produceFrom(&scene->imagePool);
        return element;
    }

    // Points of the path as "#zuma_main_points", the kinds as "$ball" (or none), and the rest
    // of the scene's content.
    void build(const std::vector<std::pair<float, float>>& points, int kinds = 3, bool bombAndSlow = false) {
        std::string text;
        for (std::size_t i = 0; i < points.size(); i++) {
            char name[16];
            std::snprintf(name, sizeof name, "cp_%02d", int(i));
            ESceneElement* point = addElement(scene, name, points[i].first, points[i].second, 10, 10);
            controlPoints.push_back(point);
            setElement(std::string("$") + name, point);
            text += "set #zuma_main_points[" + std::to_string(i) + "] $" + name + "\n";
        }
        for (int i = 0; i < kinds; i++) {
            char name[16];
            std::snprintf(name, sizeof name, "ball_%02d", i);
            ESceneElement* kind = pictured(name, -100.0f, -100.0f, 20.0f, 20.0f);
            kindElements.push_back(kind);
            setElement(std::string("$k") + std::to_string(i), kind);
            text += "set $ball[" + std::to_string(i) + "] $k" + std::to_string(i) + "\n";
        }
        render = pictured("render", 512, 384, 1024, 768);
        place0 = pictured("place_00", 480, 720, 20, 20);
        place1 = pictured("place_01", 540, 720, 20, 20);
        gun = addElement(scene, "gun", 512, 700, 40, 40);
        if (bombAndSlow) {
            bomb = pictured("bomb", -200, -100, 20, 20);
            slow = pictured("slow", -300, -100, 20, 20);
        }
        scene->buildUpdateOrder();
        if (!text.empty())
            run(text);
    }

    // A straight path along y = 100 from x = 0 to x = length, and a started scene.
    void buildStraight(float length = 1000.0f, int kinds = 3, bool bombAndSlow = false) {
        build({{0.0f, 100.0f}, {length, 100.0f}}, kinds, bombAndSlow);
        tick(2);
        ASSERT_TRUE(scene->started);
    }

    void setElement(const std::string& name, ESceneElement* element) {
        scene->scriptContext->findOrCreateVariable(name.c_str())->value->setPointer(vtElement, element);
    }

    // Runs script text in the scene's context, as the body of a new function called once.
    void run(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        const std::string name = "test_step_" + std::to_string(runs++);
        const std::string wrapped = "fun " + name + " {\n" + text + "}\n";
        context->parseText(wrapped.c_str(), &context->topLevelBlock, "zuma_test", false);
        context->link();
        context->runInitBlocks();
        context->run();
        context->findOrCreateFunction(harness.intern(name.c_str()))->call(true, nullptr);
    }
    // Parses script text at the top level of the scene's context (event functions).
    void define(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        context->parseText(text.c_str(), &context->topLevelBlock, "zuma_test", false);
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

    void tick(int count = 1) {
        for (int i = 0; i < count; i++) {
            content()->interaction.pointerX = pointerX;
            content()->interaction.pointerY = pointerY;
            content()->interaction.pressEdge = clickNow;
            scene->tick();
            clickNow = false;
        }
    }
    // A click at a point, seen by the next tick.
    void click(float x, float y) {
        pointerX = x;
        pointerY = y;
        clickNow = true;
        tick();
    }

    // A ball of a kind at a path position, appended after the balls already laid (so lay them
    // from the start of the path to its end).
    VySceneZuma::Figure* lay(int type, int kind, int position) {
        VySceneZuma::Figure* ball = scene->makeBall(type, kind);
        ball->setPathPos(position);
        ball->previousPathPos = position;
        scene->chain.append(ball);
        return ball;
    }
    // The kinds of the chain from its start, "-" for -1.
    std::string kinds() const {
        std::string text;
        for (int i = 0; i < scene->chainCount(); i++) {
            const int kind = scene->chainBall(i)->kindIndex;
            text += kind < 0 ? '-' : char('0' + kind);
        }
        return text;
    }
    std::vector<int> positions() const {
        std::vector<int> list;
        for (int i = 0; i < scene->chainCount(); i++)
            list.push_back(scene->chainBall(i)->pathPos);
        return list;
    }

    VySceneZuma* scene = nullptr;
    std::vector<ESceneElement*> controlPoints;
    std::vector<ESceneElement*> kindElements;
    ESceneElement* render = nullptr;
    ESceneElement* place0 = nullptr;
    ESceneElement* place1 = nullptr;
    ESceneElement* gun = nullptr;
    ESceneElement* bomb = nullptr;
    ESceneElement* slow = nullptr;
    float pointerX = 512.0f;
    float pointerY = 0.0f;
    bool clickNow = false;
    int runs = 0;
};

// Shared set-up of the effect tests: elements of the harness's scene that the scene tick
// updates (they join its update order), the scene tick itself, and a recorder for native
// effect callbacks.
#pragma once

#include <string>
#include <vector>

#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/effects/VyEffectKinds.h"
#include "source/game/VyContent.h"
#include "tests/SceneObjects/ElementTestSupport.h"

class EffectTest : public ElementTest {
protected:
    EffectTest() { calls().clear(); }

    // An element of the scene at (x, y), in the update order.
    ESceneElement* add(const char* name, float x = 0.0f, float y = 0.0f) {
        ESceneElement* element = harness.addElement(name);
        harness.scene()->updateOrder.append(element);
        element->xValue.setNumber(x);
        element->yValue.setNumber(y);
        element->updateTransform();
        return element;
    }
    // Logic ticks of the scene (its element updates and their effects).
    void tick(int count = 1) {
        for (int i = 0; i < count; i++) {
            harness.content()->activityCount = 0;
            harness.scene()->tick();
        }
    }
    std::uint32_t sceneTick() { return harness.scene()->tickCount; }

public:
    // Native callbacks record steps and finishes with the scene's tick.
    struct Call {
        std::string what;
        std::uint32_t id;
        std::uint32_t tick;
    };
    static std::vector<Call>& calls() {
        static std::vector<Call> list;
        return list;
    }
    static void onStep(VyEffect* effect) { calls().push_back({"step", effect->id, effect->element->scene->tickCount}); }
    static void onFinish(VyEffect* effect) {
        calls().push_back({"finish", effect->id, effect->element->scene->tickCount});
    }
    static std::vector<std::uint32_t> ticksOf(const std::string& what, std::uint32_t id) {
        std::vector<std::uint32_t> ticks;
        for (const Call& call : calls()) {
            if (call.what == what && call.id == id)
                ticks.push_back(call.tick);
        }
        return ticks;
    }
    static float numberOf(const EValue& value) { return value.type == vtNumber ? value.payload.number : -12345.0f; }
};

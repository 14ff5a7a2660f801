#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/SceneObjects/ElementTestSupport.h"

namespace {

// Elements of the harness scene placed by their centre, size and angle, and a script run over
// them.
class ElementQueryCommands : public ElementTest {
protected:
    ~ElementQueryCommands() override { harness.scene()->elements.removeAll(); }

    ESceneElement* place(const char* name, float x, float y, float w, float h, float angle = 0) {
        m_elements.push_back(std::make_unique<ESceneElement>());
        ESceneElement* element = m_elements.back().get();
        element->init(harness.scene(), name);
        element->baseWidth = w;
        element->baseHeight = h;
        element->xValue.setNumber(x);
        element->yValue.setNumber(y);
        element->angleValue.setNumber(angle);
        element->updateTransform();
        harness.scene()->elements.append(element);
        return element;
    }

    std::string result(const char* statement) {
        harness.load(std::string("init {\n set #r none\n ") + statement + "\n}\n");
        return ScriptHarness::text(harness.variable("#r"));
    }

private:
    std::vector<std::unique_ptr<ESceneElement>> m_elements;
};

TEST_F(ElementQueryCommands, CollisionsOfTurnedRectanglesAndNestedOnesEitherWay) {
    place("big", 300, 300, 200, 200);
    place("small", 300, 300, 20, 20);
    place("touching", 395, 300, 20, 20);
    place("apart", 600, 300, 20, 20);
    // A long thin bar beside the square, crossing its edge only when turned across.
    place("bar", 430, 300, 10, 200, 90);
    place("bar_flat", 430, 300, 10, 200, 0);
    struct Case {
        const char* a;
        const char* b;
        bool collide;
    };
    const Case cases[] = {
        {"big", "small", true},   // B inside A: corners of B in A
        {"small", "big", true},   // A inside B: found only by testing both ways
        {"big", "touching", true},
        {"big", "apart", false},
        {"bar", "big", true},
        {"bar_flat", "big", false},
    };
    for (const Case& c : cases) {
        std::string statement = std::string("is_collided ") + c.a + " " + c.b + " {\n set #r yes\n } else {\n set #r no\n }";
        EXPECT_EQ(result(statement.c_str()), c.collide ? "yes" : "no") << c.a << " / " << c.b;
    }
}

TEST_F(ElementQueryCommands, PointsParentsAndLinks) {
    ESceneElement* door = place("door", 100, 100, 40, 80);
    ESceneElement* knob = place("knob", 110, 100, 4, 4);
    knob->parent = door;
    EXPECT_EQ(result("in_element door 100 130 {\n set #r in\n } else {\n set #r out\n }"), "in");
    EXPECT_EQ(result("in_element door 100 141 {\n set #r in\n } else {\n set #r out\n }"), "out");
    EXPECT_EQ(result("in_element door #nothing 130 {\n set #r in\n } else {\n set #r out\n }"), "none");
    EXPECT_EQ(result("if_parent #p knob {\n set #r yes\n } else {\n set #r no\n }"), "yes");
    EXPECT_EQ(harness.variable("#p")->payload.pointer, door);
    EXPECT_EQ(result("if_parent #p door {\n set #r yes\n } else {\n set #r no\n }"), "no");
    EXPECT_EQ(harness.variable("#p")->type, vtNone);
    EXPECT_EQ(result("if_linked e'knob {\n set #r yes\n } else {\n set #r no\n }"), "yes");
    EXPECT_EQ(result("if_linked e'door {\n set #r yes\n } else {\n set #r no\n }"), "no");
    EXPECT_EQ(result("if_linked 5 {\n set #r yes\n } else {\n set #r no\n }"), "no");
    EXPECT_EQ(harness.messageText(), "");
}

}  // namespace

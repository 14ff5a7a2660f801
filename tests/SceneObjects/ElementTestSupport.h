// Shared set-up of the element tests: a script harness (string table with the built-in names,
// content, root scene), a 1024 x 768 screen and the sine tables.
#pragma once

#include <gtest/gtest.h>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "tests/support/ScriptHarness.h"

class ElementTest : public ::testing::Test {
protected:
    ElementTest() {
        buildSinCosTables();
        m_saved[0] = screenWidth;
        m_saved[1] = screenHeight;
        m_saved[2] = screenHalfWidth;
        m_saved[3] = screenHalfHeight;
        m_saved[4] = screenOffsetX;
        m_saved[5] = screenOffsetY;
        screenWidth = 1024.0f;
        screenHeight = 768.0f;
        screenHalfWidth = 512.0f;
        screenHalfHeight = 384.0f;
        screenOffsetX = 0.0f;
        screenOffsetY = 0.0f;
    }
    ~ElementTest() override {
        screenWidth = m_saved[0];
        screenHeight = m_saved[1];
        screenHalfWidth = m_saved[2];
        screenHalfHeight = m_saved[3];
        screenOffsetX = m_saved[4];
        screenOffsetY = m_saved[5];
    }

    // The value of a built-in key.
    EValue* property(ESceneElement& element, const char* key) { return element.getProperty(harness.intern(key)); }
    float number(ESceneElement& element, const char* key) {
        EValue* value = property(element, key);
        EXPECT_NE(value, nullptr) << key;
        EXPECT_EQ(value ? value->type : vtNone, vtNumber) << key;
        return value ? value->payload.number : -12345.0f;
    }

    // Gives the element its size and own placement, then its world placement.
    static void setPlacement(ESceneElement* element, float x, float y, float w, float h, float angle = 0.0f) {
        element->baseWidth = w;
        element->baseHeight = h;
        element->xValue.setNumber(x);
        element->yValue.setNumber(y);
        element->angleValue.setNumber(angle);
        element->updateTransform();
    }

    ScriptHarness harness;

private:
    float m_saved[6];
};

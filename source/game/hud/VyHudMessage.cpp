#include "source/game/hud/VyHudMessage.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/text/KTextFace.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/VyTicks.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyServices.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

// The fade in and out, in seconds: at most half the default six-second message, which so still
// shows whole (a longer fade leaves a message no time at full brightness, and one past the
// message's length shows it not at all).
constexpr float FADE_SECONDS_DEFAULT = 0.5f;
constexpr float FADE_SECONDS_MAX = 3.0f;

}  // namespace

void VyHudMessage::readSettings(const VyConfiguration* game) {
    // Held with one log line each, said once until the setting changes. The plate's lowest alpha
    // is an alpha: below 0 the plate never reaches it (and "on_msg_hide" is never heard), above
    // 1 the drawing cannot take it.
    static std::uint32_t reportedFade = std::bit_cast<std::uint32_t>(FADE_SECONDS_DEFAULT);
    static std::uint32_t reportedMinimum = std::bit_cast<std::uint32_t>(0.0f);
    VyConfigurationValue* fade = game ? game->findValue("hud.msg.fade_time") : nullptr;
    fadeTicks = roundedTicks(heldSetting(fade ? fade->floatValue : FADE_SECONDS_DEFAULT, FADE_SECONDS_DEFAULT, 0.0f,
                                         FADE_SECONDS_MAX, "message", "hud.msg.fade_time", reportedFade));
    VyConfigurationValue* minimum = game ? game->findValue("hud.msg.min_alpha") : nullptr;
    minimumAlpha = heldSetting(minimum ? minimum->floatValue : 0.0f, 0.0f, 0.0f, 1.0f, "message", "hud.msg.min_alpha",
                               reportedMinimum);
}

void VyHudMessage::bind(VyScene* hud) {
    hudScene = hud;
    back = hud ? hud->findElementByText("msg_back") : nullptr;
    text = hud ? hud->findElementByText("msg_text") : nullptr;
    faceIcon = hud ? hud->findElementByText("face_icon") : nullptr;
}

float VyHudMessage::brightness() const {
    if (!showing)
        return 0.0f;
    // A fade of no ticks is no fade: the message shows whole while it lasts.
    if (fadeTicks <= 0)
        return 1.0f;
    const float f = float(fadeTicks);
    if (length - elapsed < fadeTicks)
        return float(length - elapsed) / f;
    if (elapsed < fadeTicks)
        return float(elapsed) / f;
    return 1.0f;
}

void VyHudMessage::show(const char* message, int ticks, bool top) {
    const int e = truncateToInt(std::round(float(fadeTicks) * brightness()));
    if (ticks > fadeTicks) {
        length = ticks;
        elapsed = e;
        if (text && message) {
            KTextFace* face = getFontTable() ? getFontTable()->getTextFace(text->fontId) : nullptr;
            const int encoding = face ? face->getDefaultEncoding() : 1;
            VyLocalization* localization = getLocalization();
            if (localization && localization->getLocalizedText(message, encoding)) {
                text->textKeyValue.setText(internString(message));
                text->textValue.clear();
            } else {
                text->textValue.setText(internString(message));
            }
        }
    } else {
        length = fadeTicks;
        elapsed = fadeTicks - e;
    }
    onTop = top;
    showing = true;
}

void VyHudMessage::tick() {
    if (showing) {
        // Never counted past the length (a fade as long as the integers allow starts there).
        if (elapsed < length)
            elapsed++;
        if (elapsed >= length) {
            showing = false;
            // The face icon takes back the picture a top message lent it.
            if (faceIcon && (faceIcon->imageElement || faceIcon->previousPicture)) {
                faceIcon->picture = faceIcon->previousPicture;
                faceIcon->imageElement = nullptr;
                faceIcon->previousPicture = nullptr;
            }
        }
    }
    const float a = brightness();
    if (back) {
        const float backAlpha = a > minimumAlpha ? a : minimumAlpha;
        back->alphaValue.setNumber(backAlpha);
        if (a <= minimumAlpha && m_backAlpha > minimumAlpha && hudScene && hudScene->scriptContext) {
            VyScriptFunction* hide = hudScene->scriptContext->functions.find(findInternedString("on_msg_hide"));
            if (hide && (hide->definition || hide->nativeCallback))
                hide->call(true, nullptr);
        }
        m_backAlpha = backAlpha;
    }
    for (ESceneElement* element : {text, faceIcon}) {
        if (element)
            element->alphaValue.setNumber(a);
    }
}

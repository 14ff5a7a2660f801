// The HUD's one text message ("msg" at the bottom, "msg_top" at the top): it fades in over the
// configured fade time, holds, and fades out in its last fade time; its back plate never drops
// below the configured lowest alpha, and the HUD hears "on_msg_hide" the moment it reaches
// it. A message too short for a fade only fades the current one out from where it stands.
#pragma once

#include <cstdint>

class ESceneElement;
class VyConfiguration;
class VyScene;

class VyHudMessage {
public:
    // game.cfg "hud.msg.fade_time" (0.5 s) and "hud.msg.min_alpha" (0).
    void readSettings(const VyConfiguration* game);
    // The HUD scene's "msg_back", "msg_text" and "face_icon" (each may be missing).
    void bind(VyScene* hud);

    // Shows the text for ticks (a localized text goes in as the text element's key).
    void show(const char* text, int ticks, bool top);
    // The tick's step: the message ages and the three elements take its alpha.
    void tick();
    // How bright the message is now, 0..1 (0 when none shows).
    float brightness() const;

    VyScene* hudScene = nullptr;
    ESceneElement* back = nullptr;
    ESceneElement* text = nullptr;
    ESceneElement* faceIcon = nullptr;
    // The fade in ticks and the lowest alpha of the back plate.
    std::int32_t fadeTicks = 50;
    float minimumAlpha = 0.0f;
    bool showing = false;
    bool onTop = false;
    std::int32_t length = 0;
    std::int32_t elapsed = 0;

private:
    // The back plate's alpha of the last tick (to see the moment it reaches the minimum).
    float m_backAlpha = 0.0f;
};

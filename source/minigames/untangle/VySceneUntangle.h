// The untangle puzzle: pins (the scene's elements named "untangle_pin_...") joined by strings.
// A string shows tangled while it crosses another string, or meets one at a shared pin at less
// than the minimum angle; the player drags the pins (the script's work) until every string is
// free, and the script hears "on_untangle_game_over" once. The scene finds the pins, keeps the
// strings, tests them every tick, draws them at the depth of the base string element and saves
// them after its own state.
#pragma once

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EArray.h"
#include "source/core/base/EVector2.h"

class ESceneElement;
class VyFigure;

class VySceneUntangle : public VyScene {
public:
    // The marker of "no crossing point".
    static constexpr float NO_CROSSING = -1.0f;
    // The angle of two strings that share no pin: no angle test.
    static constexpr float NO_ANGLE = 1000.0f;
    // The most pieces a string is drawn in (a string across the widest screen needs some
    // hundreds).
    static constexpr int PIECE_LIMIT = 4096;

    struct UntangleString {
        UntangleString(ESceneElement* first, ESceneElement* second, VyScene* owner, bool stretched);
        // Deletes both figures.
        ~UntangleString();
        UntangleString(const UntangleString&) = delete;
        UntangleString& operator=(const UntangleString&) = delete;

        // The point where the two strings cross (each shortened by one unit at both ends, so
        // strings that only share a pin do not cross there), the middle of the first when both
        // lie on one line, or (-1, -1).
        static EVector2 crossing(const UntangleString& first, const UntangleString& second);
        // The angle in degrees at the pin the two strings share, or NO_ANGLE.
        static float angleAtSharedPin(const UntangleString& first, const UntangleString& second);
        // The same on plain points: the segments a-b and c-d.
        static EVector2 crossingOf(EVector2 a, EVector2 b, EVector2 c, EVector2 d);
        // The crossing of two segments already shortened.
        static EVector2 crossingOfShortened(EVector2 a1, EVector2 b1, EVector2 c1, EVector2 d1);
        // Pins are compared by identity; the points are their positions.
        static float angleOf(const void* const pins[4], const EVector2 points[4]);

        ESceneElement* pinA = nullptr;
        ESceneElement* pinB = nullptr;
        VyScene* scene = nullptr;
        VyFigure* normalFigure = nullptr;
        VyFigure* tangledFigure = nullptr;
        bool tangled = false;
        bool stretch = false;
    };

    explicit VySceneUntangle(VySceneManager* owner);
    ~VySceneUntangle() override;

    void tick() override;
    void draw(float alpha, ESceneGroup* group, bool setView) override;
    // Empties the strings, finds the pins and reads the settings; active when pins exist.
    void afterContentLoaded() override;
    // The strings and pins are the content's elements: they go with it, and the puzzle stops.
    void unloadContent() override;
    bool serializeBinary(VySaveStream* stream) override;
    bool serializeXml(VySaveArchive* archive) override;
    bool isUntangleScene() const override { return true; }
    // Draws the strings when an element at the string depth is drawn while the scene has pins.
    void drawUntangleStrings(float elementDepth) override;

    // A string between the two pins, built from the base elements "untangle_string" and
    // "untangle_string_tangled". Nothing without both pins, without the base elements, or when
    // a string between the same two pins (in either order) exists already. True when made.
    bool addString(ESceneElement* first, ESceneElement* second);
    // Deletes every string and empties the pins; then the set-up runs again
    // ("clear_untangle_strings").
    void clearStrings();
    // One test of every pair of strings; fires the game-over event when all are free.
    void checkStrings();
    void drawStrings();

    float stringDepth = 0.0f;
    bool active = false;
    bool keepStrings = false;
    bool stretchStrings = false;
    EArray<ESceneElement*> pins{10};
    EArray<UntangleString*> strings{10};
    float minimumAngle = 10.0f;

private:
    void deleteStrings();
};

VyScene* makeUntangleScene(VySceneManager* owner);

// The ball-chain shooter: a chain of coloured balls rolls along a curved path towards its end
// while the player shoots balls from a gun at the pointer. A shot is squeezed into the chain
// where it hits, three or more touching balls of one kind vanish, matching ends of a gap pull
// together, and special, slow and bomb balls do their extra work. The scene has no built-in
// win or loss: its script decides from the events and stops play with "#zuma_enable" or
// "zuma_reset".
//
// Everything the game shows is drawn with figures: the balls, the shot, the dying balls and the
// path's marker pictures, all at the place of the "render" element in the depth order.
// Every random draw is the C library's generator, each drawn only when its test is reached.
#pragma once

#include <cstdint>
#include <vector>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EVector2.h"
#include "source/game/inventory/VyFigure.h"
#include "source/minigames/VyRenderImage.h"

class ESceneElement;
class ESceneGroup;
class VyParticleSystem;
struct VyScriptVariable;

class VySceneZuma : public VyScene, public VyFigureDrawer {
public:
    // Ball types.
    enum BallType : int { PLACEHOLDER = 0, NORMAL = 1, SPECIAL = 2, SLOW = 3, BOMB = 4 };
    // Where balls are born on the path, and how far before the path's end they leave it.
    static constexpr int SPAWN_POSITION = 100;
    // The most points a path has (one unit apart: some hundred screen widths). A longer path,
    // or one so far off that a unit's step no longer moves a point, is not played on.
    static constexpr int PATH_POINT_LIMIT = 100000;
    // What the settings can use: speeds and the bomb's reach up to the longest path, at most a
    // million balls before the normal speed, slow durations up to a day of ticks, chances in
    // percent.
    static constexpr float SPEED_LIMIT = float(PATH_POINT_LIMIT);
    static constexpr float NORMAL_AFTER_LIMIT = 1.0e6f;
    static constexpr float SLOW_DURATION_LIMIT = 86400.0f * 60.0f;

    // A ball (or a path marker): a figure of a kind element with its place on the path.
    class Figure : public VyFigure {
    public:
        // Bound to the kind element (none: an empty figure, the insertion placeholder), not
        // placed, type 0, kind 0; the angle offset is the element's "angle".
        Figure(VySceneZuma* owner, ESceneElement* kindElement);

        // Moves the ball to the path sample at that position (turned with the path while
        // "#zuma_balls_rotate" is not 0) and stores the position. A position outside the path
        // stores but reads the nearest end's sample.
        void setPathPos(int position);
        // Width x x scale, and half of it.
        float ballWidth() const { return width * scaleX; }
        float radius() const { return ballWidth() * 0.5f; }

        float savedX = 0.0f;
        float savedY = 0.0f;
        VySceneZuma* zuma = nullptr;
        int pathPos = -1;
        int type = PLACEHOLDER;
        int kindIndex = 0;
        bool destroyed = false;
        int life = 0;
        int animationTicks = 0;
        int previousPathPos = 0;
        float angleOffset = 0.0f;
        bool pulling = false;
    };

    explicit VySceneZuma(VySceneManager* owner);
    ~VySceneZuma() override;

    void tick() override;
    // The game holds the content's elements and its script's settings: it ends with them, and
    // the next content starts a new one.
    void unloadContent() override;

    // ---- Scene and script interface -----------------------------------------------------------
    // Everything back to its start: nothing known, not started, the two functions bound, the
    // settings bound.
    void initState();
    // Deletes the chain, the dying balls, the path markers, the shot and the path; with
    // reinitialise, initState follows (play starts again from set-up).
    void reset(bool reinitialise);
    // Exchanges the current and the next bullet (not while a shot is out, nor before set-up).
    void swapBullets();
    // The bullet element shows the kind's picture (keeping its own picture the first time).
    void showKind(ESceneElement* bullet, ESceneElement* kind);
    // One try of set-up from the scene's elements and variables; true once started.
    bool trySetUp();
    // The path from the control points: Catmull-Rom samples, then resampled one unit apart.
    void buildPath();
    void resamplePath(const std::vector<EVector2>& samples);
    // A shot of the current kind from the gun towards the pointer.
    void fire();
    // The balls, the path markers between them, the dying balls and the shot.
    void drawBalls(float alpha);
    void drawFigures(float alpha) override { drawBalls(alpha); }

    // ---- Rules ----------------------------------------------------------------------------
    // The chain speed of this step in units (the accumulator taken into account).
    float chainSpeed();
    void stepChain();
    void stepShot();
    void stepInsertion();
    void reload();
    void checkMatches(int index);
    void destroyBall(int index);
    void stepDying();

    // ---- Helpers ----------------------------------------------------------------------------
    // The number of a setting (its default when it holds no number).
    float setting(VyScriptVariable* variable, float fallback) const;
    // The number of a setting held to [low, high], its default when it holds no number or NaN.
    // A value outside is logged once, until the setting holds another.
    float boundedSetting(VyScriptVariable* variable, float fallback, float low, float high);
    // The element a setting holds, or null.
    static ESceneElement* elementSetting(VyScriptVariable* variable);
    // Fires a ball event: the definition's first four formals get the ball's type, kind
    // index, x and y, then the extra numbers.
    void fireBallEvent(const char* name, const Figure* ball, const float* extra = nullptr, int extraCount = 0);
    // A new ball of a type and kind index, bound to the kind's element.
    Figure* makeBall(int type, int kind);
    // Deletes every ball (or marker) of an owning array and frees its storage. Balls are
    // deleted as balls: the figure base has no virtual destructor.
    static void deleteBalls(EArray<VyFigure*>& balls);
    // The scene's own references on the pictures (and particle descriptions) its balls show,
    // taken once per element: deleting a figure gives back its element's resources, which
    // must not take the picture away from the other balls of that kind.
    void holdElement(ESceneElement* element);
    void releaseHeldElements();
    // A figure of a particle element at a ball's position, as the ball's child.
    void attachParticle(Figure* ball, ESceneElement* particle);
    void insertIntoChain(int index, Figure* ball);
    void removeFromChain(int index);
    int chainCount() const { return chain.count(); }
    Figure* chainBall(int index) const { return static_cast<Figure*>(chain[index]); }
    int pathLength() const { return int(pathPoints.size()); }
    // The path sample at a position, the position clamped to the path.
    const EVector2& pathPoint(int position) const;
    float pathAngle(int position) const;
    int normalKindCount() const { return int(normalKinds.size()); }

    // ---- State ----------------------------------------------------------------------------
    bool chainRunning = true;
    bool started = false;
    // The path: points one unit apart (their count is the path length in units), the spline's
    // length and the direction at each point (degrees, 0 down the screen, 90 to the right).
    std::vector<EVector2> pathPoints;
    float splineLength = 0.0f;
    std::vector<float> pathAngles;
    std::vector<ESceneElement*> controlPoints;
    std::vector<ESceneElement*> normalKinds;
    std::vector<ESceneElement*> specialKinds;
    // Index 0 at the start of the path; owned.
    EArray<VyFigure*> chain{10};
    EArray<VyFigure*> dying{10};
    ESceneElement* gun = nullptr;
    Figure* shot = nullptr;
    Figure* placeholder = nullptr;
    bool inserting = false;
    ESceneElement* renderElement = nullptr;
    ESceneElement* bombElement = nullptr;
    ESceneElement* slowElement = nullptr;
    int spawnPosition = SPAWN_POSITION;
    float spawnedCount = 0.0f;
    float destroyedCount = 0.0f;
    float velocityX = 1.0f;
    float velocityY = 1.0f;
    int insertionIndex = -1;
    ESceneElement* currentBullet = nullptr;
    ESceneElement* nextBullet = nullptr;
    int currentKind = 0;
    int nextKind = 0;
    float slowTimer = 0.0f;
    ESceneGroup* barriers = nullptr;
    EArray<VyFigure*> pathFigures{10};
    bool destroyedThisTick = false;
    bool specialDestroyed = false;
    VyRenderImage* renderSurface = nullptr;
    VyRenderable* renderOwnPicture = nullptr;

    // The settings.
    VyScriptVariable* enableSetting = nullptr;
    VyScriptVariable* specialChanceSetting = nullptr;
    VyScriptVariable* bombRadiusSetting = nullptr;
    VyScriptVariable* slowDurationSetting = nullptr;
    VyScriptVariable* bombChanceSetting = nullptr;
    VyScriptVariable* slowChanceSetting = nullptr;
    VyScriptVariable* startSpeedSetting = nullptr;
    VyScriptVariable* normalSpeedAfterSetting = nullptr;
    VyScriptVariable* normalSpeedSetting = nullptr;
    VyScriptVariable* backwardSpeedSetting = nullptr;
    VyScriptVariable* bulletSpeedSetting = nullptr;
    VyScriptVariable* ballsRotateSetting = nullptr;
    VyScriptVariable* specialParticleSetting = nullptr;
    VyScriptVariable* destroyingParticleSetting = nullptr;
    VyScriptVariable* bombParticleSetting = nullptr;
    VyScriptVariable* barrierParticleSetting = nullptr;
    VyScriptVariable* slowParticleSetting = nullptr;
    VyScriptVariable* clickIgnoreSetting = nullptr;

    // The sub-unit speed accumulator and the insertion in progress (kept by the scene: each
    // ball-chain scene has its own).
    float speedAccumulator = 0.0f;
    float hitX = 0.0f;
    float hitY = 0.0f;
    int insertionSteps = 0;
    int insertionRemaining = 0;
    float insertionGrowth = 0.0f;

    VyHeldElements held;

    // The last out-of-range value logged for each setting (its bits, so NaN compares).
    std::vector<std::pair<const VyScriptVariable*, std::uint32_t>> reportedSettings;
    // A path too short to play on was reported once.
    bool shortPathReported = false;
    // Set while the tick or the drawing walks the balls: a "zuma_reset" an event's script
    // calls meanwhile is applied once the walk is over, so no ball goes from under it.
    bool walking = false;
    bool resetPending = false;
};

// A new ball-chain scene (the scene-kind maker).
VyScene* makeZumaScene(VySceneManager* owner);

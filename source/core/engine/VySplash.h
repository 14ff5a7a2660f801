// The start-up splash: up to four logo pictures shown one after the other before the engine
// exists, each fading in from black for 1 s, holding for 2 s and fading out for 1 s,
// letterboxed into the screen. A press of the primary button during the hold starts the
// fade-out at once.
#pragma once

class KGraphic;
class VyGame;

constexpr int SPLASH_PICTURE_COUNT = 4;
constexpr double SPLASH_FADE_IN_END_MS = 1000.0;
constexpr double SPLASH_HOLD_END_MS = 3000.0;
constexpr double SPLASH_PICTURE_END_MS = 4000.0;

class VySplash {
public:
    // Chooses the HD or SD list and loads the first picture that can be loaded.
    explicit VySplash(VyGame* game);
    // Deletes the current picture.
    ~VySplash();
    VySplash(const VySplash&) = delete;
    VySplash& operator=(const VySplash&) = delete;

    // One frame: clears the screen, advances the time, draws the picture with its fade and moves
    // on to the next picture when the current one has ended.
    void step();
    // The screen rectangle the current picture is drawn into: its aspect kept, centred.
    void fitRect(float* x1, float* y1, float* x2, float* y2) const;

    // Milliseconds since the current picture started.
    double getTime() const { return m_time; }
    KGraphic* getPicture() const { return m_picture; }
    bool isHdList() const { return m_hd; }

    // The index of the current picture in the list (4 once the list is done).
    static int getPictureIndex();
    // The picture file at an index of the HD or SD list.
    static const char* getPictureFile(bool hd, int index);
    // The time after one frame: the frame time is added (0.01 ms when it is not above 0), and a
    // press of the primary button during the hold jumps to the start of the fade-out.
    static double advanceTime(double time, double frameTime, bool primaryDown);
    // How visible the picture is at a time: fading in to 1 s, fully visible to 3 s, fading out
    // to 4 s, then 0.
    static float visibility(double time);
    // Starts reading and decoding the first picture (the same in both lists) on a thread of its
    // own, so that it is ready when the window is; the splash takes it when it starts. Drop:
    // waits for that thread and forgets its picture (a run that shows no splash).
    static void prefetchFirstPicture();
    static void dropPrefetchedPicture();
    // The source of the primary button's state (the mouse button, or Enter when the mouse is
    // disabled); tests give their own, none restores it.
    static void setPrimaryButtonSource(bool (*source)());

private:
    // Loads the picture at the current index, or the first loadable one after it.
    void loadNextPicture();
    void deletePicture();
    float pictureWidth() const;
    float pictureHeight() const;
    // Draws the whole picture into the fitted rectangle, then covers the screen with black of
    // opacity 1 - visibility while it is not fully visible.
    void drawPicture(float visibility);

    KGraphic* m_picture = nullptr;
    VyGame* m_game;
    double m_time = 0.0;
    bool m_hd = false;
};

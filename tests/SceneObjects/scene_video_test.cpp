// Videos of scene elements: a scene file's ".ogv" elements get their clip (beside the scene,
// else among the game's movies), and a scene pauses and resumes the clips of its elements when
// it stops and starts being the active scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyVideo.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/support/VideoClipEncoder.h"

namespace {

class SceneVideoTest : public SceneTest {
protected:
    void SetUp() override {
        harness.engine()->resourceManager = &manager;
        harness.engine()->makeVideoManager();
    }
    void TearDown() override {
        // The videos go before the video manager.
        for (VyVideo* video : retained)
            manager.release(video);
        harness.engine()->resourceManager = nullptr;
    }

    // A loaded, playing video.
    VyVideo* play(VyVideo* video) {
        manager.retain(video);
        retained.push_back(video);
        video->play();
        return video;
    }

    VyResourceManager manager;
    std::vector<VyVideo*> retained;
};

TEST_F(SceneVideoTest, OgvElementsGetTheirClipAndPauseAndResumeWithTheScene) {
    TestVideoSettings settings;
    settings.frames = 3;
    std::string error;
    const std::vector<std::uint8_t> bytes = encodeFlatColourVideo(settings, {0xFF204060}, false, error);
    if (bytes.empty())
        GTEST_SKIP() << "no clip could be made: " << error;
    const std::string clip(bytes.begin(), bytes.end());
    harness.mountFiles({
        {"data/test_scene/test_scene.scene",
         "O surf:beach.ogv\nO tide:sea.ogv\nO foam:empty.ogv\n"
         "O rock:rock.png\nO bare:.ogv\nO wave:wave.OGV\n"},
        {"data/test_scene/beach.ogv", clip},
        {"data/test_scene/empty.ogv", ""},
        {"data/movies/sea.ogv", clip},
    });
    VyScene* scene = harness.scene();
    scene->loadContent();

    // The clip beside the scene when it has data, else the one of that name among the movies.
    struct Row {
        const char* element;
        const char* videoPath;  // null: no video
    };
    for (const Row& row :
         {Row{"surf", "data/test_scene/beach.ogv"}, Row{"tide", "data/movies/sea.ogv"},
          Row{"foam", "data/movies/empty.ogv"}, Row{"rock", nullptr}, Row{"bare", nullptr}, Row{"wave", nullptr}}) {
        SCOPED_TRACE(row.element);
        ESceneElement* element = scene->findElementByText(row.element);
        ASSERT_NE(element, nullptr);
        if (!row.videoPath) {
            EXPECT_EQ(element->video, nullptr);
            continue;
        }
        ASSERT_NE(element->video, nullptr);
        EXPECT_STREQ(element->video->path, row.videoPath);
    }

    ESceneElement* surf = scene->findElementByText("surf");
    ESceneElement* tide = scene->findElementByText("tide");
    VyVideo* beach = play(surf->video);
    ASSERT_NE(beach->clip, nullptr);
    ASSERT_TRUE(beach->isPlaying());
    // The tide's clip is loaded but not playing: the scene leaves it alone.
    manager.retain(tide->video);
    retained.push_back(tide->video);
    ASSERT_FALSE(tide->video->isPlaying());

    scene->pauseVideos();
    EXPECT_FALSE(beach->isPlaying());
    EXPECT_TRUE(surf->videoPausedByScene);
    EXPECT_FALSE(tide->videoPausedByScene);
    scene->resumeVideos();
    EXPECT_TRUE(beach->isPlaying());
    EXPECT_FALSE(surf->videoPausedByScene);
    EXPECT_FALSE(tide->video->isPlaying());
    // An element that is not active keeps its clip paused (and its mark) until it is.
    scene->pauseVideos();
    surf->activeValue.setNumber(0.4f);
    scene->resumeVideos();
    EXPECT_FALSE(beach->isPlaying());
    EXPECT_TRUE(surf->videoPausedByScene);
    surf->activeValue.setNumber(0.6f);
    scene->resumeVideos();
    EXPECT_TRUE(beach->isPlaying());

    // The content: a blocking scene that becomes the active one pauses the previous active
    // scene's clips; a non-blocking one does not; the scene resumes them when it is active again.
    VyContent* content = harness.content();
    VyScene* note = registerScene("note");
    note->setUpAfterLoad();
    content->activeScene = scene;
    content->mainScene = note;
    content->updateActiveScene();
    EXPECT_EQ(content->activeScene, note);
    EXPECT_FALSE(beach->isPlaying());
    content->mainScene = scene;
    content->updateActiveScene();
    EXPECT_TRUE(beach->isPlaying());
    note->nonBlocking->setNumber(1.0f);
    content->mainScene = note;
    content->updateActiveScene();
    EXPECT_TRUE(beach->isPlaying());
    content->mainScene = nullptr;
    content->activeScene = nullptr;
}

}  // namespace

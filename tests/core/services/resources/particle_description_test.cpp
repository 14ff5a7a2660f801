#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "source/core/base/EProcessLocks.h"
#include "source/core/services/VyParticleSystem.h"
#include "tests/core/services/resources/ResourceManagerFixture.h"

namespace {

void expectRange(const VyParticleRange& range, float a, float b, float c, float d) {
    EXPECT_FLOAT_EQ(range.values[0], a);
    EXPECT_FLOAT_EQ(range.values[1], b);
    EXPECT_FLOAT_EQ(range.values[2], c);
    EXPECT_FLOAT_EQ(range.values[3], d);
}

struct ParseCase {
    const char* text;
    std::function<void(const VyParticleSystem&)> check;
};

// Images the fake scene objects make: what was asked, and what happened to each.
struct FakeImage {
    std::string path;
    bool animation = false;
    int rows = 0, columns = 0, firstFrame = 0, startDelay = 0;
    float framesPerSecond = 0;
    int blendMode = -1;
    int references = 0;
};

std::vector<FakeImage*> madeImages;
int destroyedImages = 0;

VyRenderable* asImage(FakeImage* image) {
    return reinterpret_cast<VyRenderable*>(image);
}
FakeImage* fromImage(VyRenderable* image) {
    return reinterpret_cast<FakeImage*>(image);
}

const VyParticleImageCalls fakeCalls = {
    [](const char* path, int rows, int columns, int firstFrame, float fps, int delay) {
        auto* image = new FakeImage{path, false, rows, columns, firstFrame, delay, fps};
        madeImages.push_back(image);
        return asImage(image);
    },
    [](const char* path) {
        auto* image = new FakeImage{path, true};
        madeImages.push_back(image);
        return asImage(image);
    },
    [](VyRenderable* image) {
        destroyedImages++;
        delete fromImage(image);
    },
    [](VyRenderable* image) { fromImage(image)->references++; },
    [](VyRenderable* image) { fromImage(image)->references--; },
    [](VyRenderable* image, int blendMode) { fromImage(image)->blendMode = blendMode; },
};

class ParticleDescriptionTest : public ResourceManagerTest {
protected:
    void SetUp() override {
        ResourceManagerTest::SetUp();
        madeImages.clear();
        destroyedImages = 0;
        m_previousCalls = setParticleImageCalls(&fakeCalls);
    }
    void TearDown() override {
        ResourceManagerTest::TearDown();
        setParticleImageCalls(m_previousCalls);
    }

private:
    const VyParticleImageCalls* m_previousCalls = nullptr;
};

}  // namespace

TEST(ParticleParserTest, KeysFillTheirFieldsByTheirRules) {
    const ParseCase cases[] = {
        {"",
         [](const VyParticleSystem& p) {
             // The defaults; no key line, so failed.
             EXPECT_TRUE(p.failed);
             EXPECT_EQ(p.emissionDuration, 100);
             EXPECT_EQ(p.emissionPeriodMin, 10);
             EXPECT_EQ(p.lifetimeMax, 100);
             expectRange(p.regionX, 10, 10, 10, 10);
             EXPECT_FLOAT_EQ(p.fadeIn, 0.25f);
             EXPECT_FLOAT_EQ(p.fadeOut, 0.25f);
         }},
        {"E 0",
         [](const VyParticleSystem& p) {
             EXPECT_FALSE(p.failed);
             EXPECT_EQ(p.emissionPeriodMin, 0);
             EXPECT_EQ(p.emissionPeriodMax, 0);
         }},
        {"E 20 40",
         [](const VyParticleSystem& p) {
             EXPECT_EQ(p.emissionPeriodMin, 5);
             EXPECT_EQ(p.emissionPeriodMax, 3);  // 2.5 rounds away from zero
         }},
        {"E 25",
         [](const VyParticleSystem& p) {
             EXPECT_EQ(p.emissionPeriodMin, 4);
             EXPECT_EQ(p.emissionPeriodMax, 4);  // a missing second rate repeats the first
         }},
        {"L 2",
         [](const VyParticleSystem& p) {
             EXPECT_EQ(p.lifetimeMin, 200);
             EXPECT_EQ(p.lifetimeMax, 200);
         }},
        {"S 5 10 : 20", [](const VyParticleSystem& p) { expectRange(p.regionX, 5, 10, 20, 20); }},
        {"S 5 10 7", [](const VyParticleSystem& p) { expectRange(p.regionX, 5, 10, 5, 10); }},
        // Only ":" after the second number opens the end range; other tokens after it are no end.
        {"S 5 10 7 8", [](const VyParticleSystem& p) { expectRange(p.regionX, 5, 10, 5, 10); }},
        {"S 5 : 20 30\nT 3\nTS 4",
         [](const VyParticleSystem& p) {
             expectRange(p.regionX, 5, 5, 20, 30);
             expectRange(p.regionY, 4, 4, 4, 4);  // "T" and one more character: region y
         }},
        {"S", [](const VyParticleSystem& p) { expectRange(p.regionX, 10, 10, 10, 10); }},
        {"TFX 0.5",
         [](const VyParticleSystem& p) {
             expectRange(p.wavePeriodX, 50, 50, 50, 50);
             EXPECT_FALSE(p.waveXOn);
         }},
        {"TFX 0.5\nTSX 3\nTSY 2\nTFY 0 : 0",
         [](const VyParticleSystem& p) {
             expectRange(p.waveAmplitudeX, 3, 3, 3, 3);
             EXPECT_TRUE(p.waveXOn);
             EXPECT_FALSE(p.waveYOn);
         }},
        {"F",
         [](const VyParticleSystem& p) {
             EXPECT_FLOAT_EQ(p.fadeIn, 0.2f);
             EXPECT_FLOAT_EQ(p.fadeOut, 0.2f);
         }},
        {"F 0.1",
         [](const VyParticleSystem& p) {
             EXPECT_FLOAT_EQ(p.fadeIn, 0.1f);
             EXPECT_FLOAT_EQ(p.fadeOut, 0.2f);
         }},
        {"O B 1\nO b 1\nO Z 7",
         [](const VyParticleSystem& p) {
             EXPECT_EQ(p.options['B' - 'A'], 1);
             EXPECT_EQ(p.options['Z' - 'A'], 7);
             int others = 0;
             for (int i = 0; i < 26; i++)
                 others += (i != 'B' - 'A' && i != 'Z' - 'A') ? p.options[i] : 0;
             EXPECT_EQ(others, 0);  // "b" is no option letter
         }},
        {"Q 0.5",
         [](const VyParticleSystem& p) {
             EXPECT_EQ(p.delayMin, 50);
             EXPECT_EQ(p.delayMax, 50);
             EXPECT_EQ(p.emissionDuration, 100);
             EXPECT_EQ(p.cycleLength, 0);
         }},
        {"Q -1 2 3 4.5",
         [](const VyParticleSystem& p) {
             EXPECT_EQ(p.delayMin, 0);
             EXPECT_EQ(p.delayMax, 200);
             EXPECT_EQ(p.emissionDuration, 300);
             EXPECT_EQ(p.cycleLength, 450);
         }},
        {"V 100 200\nW 5\nC 3\nZ 7\nH 1\ni 2\nN 45",
         [](const VyParticleSystem& p) {
             expectRange(p.speed, 1, 2, 1, 2);
             EXPECT_FLOAT_EQ(p.gravityX, 0.0005f);
             EXPECT_FLOAT_EQ(p.gravityY, 0.0005f);
             EXPECT_FLOAT_EQ(p.perEmissionMin, 3);
             EXPECT_FLOAT_EQ(p.perEmissionMax, 3);
             EXPECT_EQ(p.totalCount, 7);
             EXPECT_EQ(p.emitterShape, 1);
             EXPECT_EQ(p.startFrameMode, 2);
             expectRange(p.rotation, 45, 45, 45, 45);
         }},
        {"R 255 0\nA 51\nAD 1\nAX 102 0\nB",
         [](const VyParticleSystem& p) {
             EXPECT_FLOAT_EQ(p.red[0], 1.0f);
             EXPECT_FLOAT_EQ(p.red[1], 0.0f);
             EXPECT_FLOAT_EQ(p.alpha[0], 0.4f);  // "AX" is the alpha pair too
             EXPECT_FLOAT_EQ(p.alpha[1], 0.0f);
             EXPECT_TRUE(p.oldestFirst);
             EXPECT_FLOAT_EQ(p.blue[0], 1.0f);  // no value keeps it
         }},
        {"M\nK 1\nU 2",
         [](const VyParticleSystem& p) {
             EXPECT_FALSE(p.scaleByOwner);
             EXPECT_TRUE(p.keepOwnerScale);
             EXPECT_FALSE(p.directionFromOwner);
         }},
        // A switch line without a value leaves the switch as an earlier line set it.
        {"M 1\nK 1\nU 1\nM\nK\nU",
         [](const VyParticleSystem& p) {
             EXPECT_TRUE(p.scaleByOwner);
             EXPECT_TRUE(p.keepOwnerScale);
             EXPECT_TRUE(p.directionFromOwner);
         }},
        // Unknown letters and "P" lines are no key lines; unknown "T" keys are.
        {"q 1\n# note\n\n   \nP child.particles", [](const VyParticleSystem& p) { EXPECT_TRUE(p.failed); }},
        {"TQQ 9",
         [](const VyParticleSystem& p) {
             EXPECT_FALSE(p.failed);
             expectRange(p.regionY, 10, 10, 10, 10);
         }},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        VyParticleSystem description;
        description.readText(c.text, "data/particles/", nullptr);
        c.check(description);
    }
}

TEST_F(ParticleDescriptionTest, ImageLinesMakeOneOwnedImageWithItsBlendMode) {
    VyParticleSystem description;
    description.readText("b 2\nI spark.png 2 4 1 12 0.5\nI glow.png 1 1 0 0 0", "fx/", manager.get());
    // The second image line replaced the first, which was freed.
    ASSERT_EQ(madeImages.size(), 2u);
    EXPECT_EQ(destroyedImages, 1);
    FakeImage* image = fromImage(description.image);
    ASSERT_EQ(image, madeImages[1]);
    EXPECT_EQ(image->path, "fx/glow.png");
    EXPECT_EQ(image->blendMode, 2);
    EXPECT_TRUE(description.ownsImage);

    // An image from before reading stays; a later "b" line sets its blend mode.
    description.readText("I other.anim\nb 3", "fx/", manager.get());
    EXPECT_EQ(madeImages.size(), 2u);
    EXPECT_EQ(image->blendMode, 3);
    description.unload();
    EXPECT_EQ(description.image, nullptr);
    EXPECT_FALSE(description.ownsImage);
    EXPECT_EQ(destroyedImages, 2);

    description.readText("I trail.anim", "fx/", manager.get());
    ASSERT_EQ(madeImages.size(), 3u);
    EXPECT_TRUE(madeImages[2]->animation);
    EXPECT_EQ(madeImages[2]->path, "fx/trail.anim");

    VyParticleSystem picture;
    picture.readText("I spark.png 2 4 1 12 0.5", "fx/", manager.get());
    FakeImage* sheet = fromImage(picture.image);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->rows, 2);
    EXPECT_EQ(sheet->columns, 4);
    EXPECT_EQ(sheet->firstFrame, 1);
    EXPECT_FLOAT_EQ(sheet->framesPerSecond, 12);
    EXPECT_EQ(sheet->startDelay, 50);

    // A name of five characters or fewer is a picture, even ".anim" itself.
    VyParticleSystem bare;
    bare.readText("I .anim 3 1 0 0 0", "fx/", manager.get());
    ASSERT_NE(bare.image, nullptr);
    EXPECT_FALSE(fromImage(bare.image)->animation);
    EXPECT_EQ(fromImage(bare.image)->rows, 3);
}

TEST_F(ParticleDescriptionTest, ChildCyclesEndAndTheTextureWalkVisitsEachOnce) {
    manager.reset();
    mount({{"data/fx/a.particles", "P a.particles\nP b.particles\nI a.png 1 1 0 0 0\nE 5", false, "", false},
           {"data/fx/b.particles", "P a.particles\nI b.png 1 1 0 0 0\nL 1", false, "", false},
           {"data/fx/only_children.particles", "P b.particles", false, "", false},
           // A child named again, and again through another child: walked once all the same.
           {"data/fx/c.particles", "P d.particles\nP d.particles\nP e.particles\nI c.png 1 1 0 0 0", false, "", false},
           {"data/fx/e.particles", "P d.particles\nP d.particles\nL 1", false, "", false},
           {"data/fx/d.particles", "I d.png 1 1 0 0 0", false, "", false}});
    VyConfiguration game;
    game.addValue("paths.particles")->setText("data/fx/");
    settings.gameConfiguration = &game;
    manager = std::make_unique<VyResourceManager>(settings);

    VyParticleSystem* a = manager->getParticleSystem("data/fx/a.particles");
    VyParticleSystem* b = manager->getParticleSystem("data/fx/b.particles");
    EXPECT_EQ(a->referenceCount, 1);
    EXPECT_EQ(b->referenceCount, 1);
    ASSERT_EQ(a->children.count(), 2);
    EXPECT_EQ(a->children[0], a);
    EXPECT_EQ(a->children[1], b);
    ASSERT_EQ(b->children.count(), 1);
    EXPECT_EQ(b->children[0], a);
    EXPECT_EQ(a->emissionPeriodMin, 20);
    EXPECT_EQ(b->lifetimeMin, 100);
    EXPECT_FALSE(a->failed);

    a->acquireTextures();
    ASSERT_EQ(madeImages.size(), 2u);
    EXPECT_EQ(madeImages[0]->references, 1);
    EXPECT_EQ(madeImages[1]->references, 1);
    a->releaseTextures();
    EXPECT_EQ(madeImages[0]->references, 0);
    EXPECT_EQ(madeImages[1]->references, 0);

    VyParticleSystem* c = manager->getParticleSystem("data/fx/c.particles");
    ASSERT_EQ(c->children.count(), 3);
    ASSERT_EQ(madeImages.size(), 4u);
    FakeImage* d = fromImage(c->children[0]->image);
    ASSERT_EQ(d, madeImages[3]);
    c->acquireTextures();
    EXPECT_EQ(fromImage(c->image)->references, 1);
    EXPECT_EQ(d->references, 1);
    c->releaseTextures();
    EXPECT_EQ(fromImage(c->image)->references, 0);
    EXPECT_EQ(d->references, 0);

    // Only child lines: failed, though the child is read.
    VyParticleSystem* parent = manager->getParticleSystem("data/fx/only_children.particles");
    EXPECT_TRUE(parent->failed);
    ASSERT_EQ(parent->children.count(), 1);
    EXPECT_EQ(parent->children[0], b);

    // A missing file keeps the defaults without the failed mark.
    VyParticleSystem* missing = manager->getParticleSystem("data/fx/none.particles");
    EXPECT_FALSE(missing->failed);
    EXPECT_EQ(missing->emissionDuration, 100);
    // Read directly (the manager does not read a file it cannot find, but a pack entry can fail
    // to read after it was found): the values and the mark stay as they were.
    missing->lifetimeMin = 7;
    missing->load(manager.get());
    EXPECT_FALSE(missing->failed);
    EXPECT_EQ(missing->lifetimeMin, 7);
    EXPECT_EQ(missing->emissionDuration, 100);
    manager.reset();  // frees the images the descriptions own
    EXPECT_EQ(destroyedImages, 4);
}

// Each description of a long chain names the next. Read one inside another, a few hundred of
// them would overflow the reading thread's stack; every one is still read, and referenced once,
// by the time the getter of the first returns.
TEST_F(ParticleDescriptionTest, ALongChainOfChildrenIsReadWhole) {
    constexpr int LENGTH = 1000;
    for (int i = 0; i < LENGTH; ++i) {
        const std::string next = i + 1 < LENGTH ? "P chain" + std::to_string(i + 1) + ".particles\n" : "L 2\n";
        writeLoose("chain" + std::to_string(i) + ".particles", "E 4\n" + next, 1000000000);
    }
    VyConfiguration game;
    game.addValue("paths.particles")->setText((folder + "/").c_str());
    manager->settings().gameConfiguration = &game;

    VyParticleSystem* description = manager->getParticleSystem((folder + "/chain0.particles").c_str());
    for (int i = 0; i < LENGTH; ++i) {
        SCOPED_TRACE(i);
        ASSERT_STREQ(description->name, (folder + "/chain" + std::to_string(i) + ".particles").c_str());
        EXPECT_EQ(description->referenceCount, 1);
        EXPECT_FALSE(description->failed);
        EXPECT_EQ(description->emissionPeriodMin, 25);
        if (i + 1 == LENGTH)
            break;
        ASSERT_EQ(description->children.count(), 1);
        description = description->children[0];
    }
    EXPECT_EQ(description->children.count(), 0);
    EXPECT_EQ(description->lifetimeMin, 200);
    EXPECT_EQ(manager->resourceCount(), LENGTH + 1);
    manager->settings().gameConfiguration = nullptr;
}

// The failed mark describes the last read of the file: a game that mends a description and reads
// it again (its last reference dropped, then a first one taken: the file's new time loads it) gets
// emitters that start, and a file emptied later marks it failed again. A file that cannot be read
// changes nothing.
TEST_F(ParticleDescriptionTest, EveryReadDecidesTheFailedMarkAnew) {
    const std::string file = writeLoose("mended.particles", "; no key line yet\nP child.particles\n", 1000000000);
    VyParticleSystem* description = manager->getParticleSystem(file.c_str());
    ASSERT_EQ(description->referenceCount, 1);
    EXPECT_TRUE(description->failed);

    const struct {
        const char* text;  // null: the file is removed
        bool failed;
        int lifetime;
    } reads[] = {
        {"L 3\nTSX 2\nTFX 1\nP other.particles\n", false, 300},
        {nullptr, false, 300},  // unreadable: mark and values kept
        {"\n; emptied\n", true, 300},
        {"L 4\n", false, 400},
    };
    std::int64_t time = 1000000000;
    for (const auto& read : reads) {
        SCOPED_TRACE(read.text ? read.text : "(removed)");
        manager->release(description);
        EXPECT_FALSE(description->fileStamp.has_value());
        if (read.text)
            writeLoose(file, read.text, time += 100);
        else
            std::remove(file.c_str());
        manager->retain(description);
        if (read.text) {
            // The manager's rule still holds: a missing file (time 0) is not read at all.
            EXPECT_EQ(description->fileStamp, time);
        }
        EXPECT_EQ(description->failed, read.failed);
        EXPECT_EQ(description->lifetimeMin, read.lifetime);
    }
    EXPECT_TRUE(description->waveXOn);
    // The children of the first read stay; later child lines add none.
    ASSERT_EQ(description->children.count(), 1);
    EXPECT_STREQ(description->children[0]->name, "data/particles/child.particles");
}

// Taking an image's textures retains them, and a first retain can wait for the window's focus:
// the walk must not hold resourceLock meanwhile, or the thread that pumps the window could not
// touch any resource until the focus returned, which it then never would.
TEST_F(ParticleDescriptionTest, TheTextureWalkLeavesResourceLockFree) {
    static bool otherThreadTookTheLock = false;
    static const VyParticleImageCalls probeCalls = {
        fakeCalls.makePicture,
        fakeCalls.makeAnimation,
        fakeCalls.destroy,
        [](VyRenderable*) {
            std::thread other([] {
                otherThreadTookTheLock = TryEnterCriticalSection(&resourceLock);
                if (otherThreadTookTheLock)
                    LeaveCriticalSection(&resourceLock);
            });
            other.join();
        },
        fakeCalls.releaseTextures,
        fakeCalls.setBlendMode,
    };
    setParticleImageCalls(&probeCalls);
    VyParticleSystem description;
    description.readText("I a.png 1 1 0 0 0\n", "data/fx/", nullptr);
    ASSERT_NE(description.image, nullptr);
    otherThreadTookTheLock = false;
    description.acquireTextures();
    EXPECT_TRUE(otherThreadTookTheLock);
    description.releaseTextures();
    setParticleImageCalls(&fakeCalls);
}

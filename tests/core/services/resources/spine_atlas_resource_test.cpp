// Skeletal-animation resources: the atlas and skeleton pair read through the engine's file
// layer, page pictures as texture resources of the manager, the half-size atlas fallback, and
// the message and empty resource for a skeleton that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "compat/skeleton/Atlas.h"
#include "compat/skeleton/Skeleton.h"
#include "source/core/services/VySpineAtlasResource.h"
#include "tests/core/services/resources/ResourceManagerFixture.h"

namespace {

std::string fixtureText(const char* name) {
    std::ifstream in(std::string(VY_FIXTURES_DIR) + "/skeleton/bird/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SpineAtlasResourceTest : public ResourceManagerTest {
protected:
    void SetUp() override {
        ResourceManagerTest::SetUp();
        std::filesystem::create_directories(folder + "/spine/bird/pages");
        key = folder + "/spine/bird/bird";
        atlasText = fixtureText("bird.atlas");
        jsonText = fixtureText("bird.json");
        ASSERT_FALSE(atlasText.empty());
        ASSERT_FALSE(jsonText.empty());
    }
    void write(const std::string& suffix, const std::string& text) { writeLoose(key + suffix, text, 1000); }

    std::string key, atlasText, jsonText;
};

TEST_F(SpineAtlasResourceTest, LoadsOncePerFirstRetainAndIsShared) {
    // The page lives in a subfolder of the atlas's folder.
    std::string atlas = atlasText;
    atlas.replace(atlas.find("bird.png"), 8, "pages/bird.png");
    write(".atlas", atlas);
    write(".json", jsonText);

    VySpineAtlasResource* resource = manager->getSpineAtlas(key.c_str());
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(manager->getSpineAtlas(key.c_str()), resource);  // a second user shares it
    EXPECT_EQ(resource->kind, RESOURCE_KIND_SPINE_ATLAS);
    EXPECT_EQ(resource->referenceCount, 0);  // the getter does not retain
    EXPECT_EQ(resource->atlas(), nullptr);

    manager->retain(resource);
    ASSERT_NE(resource->atlas(), nullptr);
    ASSERT_NE(resource->skeletonData(), nullptr);
    EXPECT_EQ(resource->skeletonData()->bones.size(), 3u);
    ASSERT_EQ(resource->atlas()->pages().size(), 1u);
    const std::string pagePath = folder + "/spine/bird/pages/bird.png";
    VyTexture* page = manager->getTexture(pagePath.c_str());
    EXPECT_EQ(resource->atlas()->pages()[0]->rendererObject, page);
    EXPECT_EQ(page->referenceCount, 0);  // the elements retain the pages, not the resource
    EXPECT_EQ(page->picture, nullptr);
    // The attachments reach the page's texture.
    skeleton::Skeleton instance(*resource->skeletonData());
    const auto* body = static_cast<const skeleton::RegionAttachment*>(instance.findSlot("body")->attachment());
    EXPECT_EQ(body->rendererObject, page);

    manager->retain(resource);  // a second user: no second read
    const skeleton::SkeletonData* first = resource->skeletonData();
    manager->release(resource);
    EXPECT_EQ(resource->skeletonData(), first);
    manager->release(resource);
    EXPECT_EQ(resource->atlas(), nullptr);
    EXPECT_EQ(resource->skeletonData(), nullptr);

    // Always read again at a first retain: the file changed in between.
    write(".json", R"({"bones": [{"name": "solo"}]})");
    manager->retain(resource);
    ASSERT_NE(resource->skeletonData(), nullptr);
    EXPECT_EQ(resource->skeletonData()->bones.size(), 1u);
    manager->release(resource);
    EXPECT_FALSE(logHas("Error parsing animation"));
}

TEST_F(SpineAtlasResourceTest, HalfSizeAtlasIsTheFallbackAndErrorsNameTheFullSizePath) {
    write("0.5.atlas", atlasText);
    write(".json", jsonText);
    VySpineAtlasResource* resource = manager->getSpineAtlas(key.c_str());
    manager->retain(resource);
    ASSERT_NE(resource->atlas(), nullptr);
    EXPECT_NE(resource->skeletonData(), nullptr);
    manager->release(resource);

    write(".json", R"({"bones": [{"name": "a", "parent": "ghost"}]})");
    manager->retain(resource);
    EXPECT_EQ(resource->atlas(), nullptr);
    EXPECT_EQ(resource->skeletonData(), nullptr);
    EXPECT_TRUE(logHas("Error parsing animation: " + key + ".atlas (Parent bone not found: ghost)"));
    manager->release(resource);
}

TEST_F(SpineAtlasResourceTest, FailuresLeaveTheResourceEmpty) {
    VySpineAtlasResource* resource = manager->getSpineAtlas(key.c_str());
    // No atlas in either form: empty, and nothing is reported.
    manager->retain(resource);
    EXPECT_EQ(resource->atlas(), nullptr);
    EXPECT_FALSE(logHas("Error parsing animation"));
    manager->release(resource);

    // An atlas without its skeleton.
    write(".atlas", atlasText);
    manager->retain(resource);
    EXPECT_EQ(resource->atlas(), nullptr);
    EXPECT_TRUE(logHas("Error parsing animation: " + key + ".atlas (Unable to read skeleton file: " + key + ".json)"));
    manager->release(resource);

    // Broken JSON.
    clearLogBuffer();
    write(".json", "{\"bones\": [");
    manager->retain(resource);
    EXPECT_EQ(resource->skeletonData(), nullptr);
    EXPECT_TRUE(logHas("Error parsing animation: " + key + ".atlas ([json.exception.parse_error"));
    manager->release(resource);

    // A long reason: the message is cut to 499 characters.
    clearLogBuffer();
    const std::string ghost(600, 'g');
    write(".json", R"({"bones": [{"name": "a", "parent": ")" + ghost + "\"}]}");
    manager->retain(resource);
    const std::string full = "Error parsing animation: " + key + ".atlas (Parent bone not found: " + ghost + ")";
    EXPECT_TRUE(logHas(full.substr(0, 499)));
    EXPECT_FALSE(logHas(full.substr(0, 500)));
    manager->release(resource);
}

}  // namespace

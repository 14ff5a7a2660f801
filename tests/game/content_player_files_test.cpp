// The player's files as the quiet_harbour game writes them: screenshots of the drawn frame in
// the documents folder, and a script object kept in its store from one run of the game to the
// next.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/image/KImage.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/EngineHarness.h"

namespace {

// Reads the file in binary so that PNG bytes arrive unchanged. A file that can't be opened gives
// an empty string, so a missing file shows up only in the caller's next check.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The quiet harbour started and past its splash, with the quay drawn.
class PlayerFiles : public EngineTest {
protected:
    // Returns null when the fixture, the boot or the wait for the content fails, so each test
    // asserts on the result before using it.
    VyContent* start() {
        if (!useFixtureGame("quiet_harbour") || !boot())
            return nullptr;
        runUntil([this] { return game()->engine() && game()->engine()->currentContent; }, 600);
        VyContent* content = game()->engine() ? game()->engine()->currentContent : nullptr;
        if (content)
            runTicks(20);
        return content;
    }
    static void call(VyContent* content, const char* name) {
        // The lookup creates a function for an unknown name, so a non-null result proves little;
        // the definition shows that the script really has it. A failed assert leaves only this
        // helper, and the test goes on.
        VyScriptFunction* function = content->rootScene->scriptContext->findOrCreateFunction(internString(name));
        ASSERT_TRUE(function && function->definition) << name;
        function->call(true, nullptr);
    }
    // A missing variable and one that holds no number both read as -1, which can't be mistaken for
    // the 1 that the tests look for.
    static float global(VyContent* content, const char* name) {
        VyScriptVariable* variable = content->rootScene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -1.0f;
    }
    // A folder that doesn't exist yet gives an empty list. Directory order is unspecified, so
    // compare the whole list only when at most one file is expected.
    std::vector<std::string> extras() const {
        std::vector<std::string> names;
        const std::string folder = documentsFolder() + "/Quiet HarbourCE";
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        return names;
    }
};

}  // namespace

TEST_F(PlayerFiles, AScreenshotIsThePNGOfTheDrawnFrameNamedByTheTimer) {
    VyContent* content = start();
    ASSERT_NE(content, nullptr);
    // Read before the command because the file name carries this value; the test relies on the
    // timer standing still until the picture is named.
    const int now = getMilliseconds();
    const int ticksBefore = content->tickCounter;
    call(content, "take_picture");
    EXPECT_EQ(content->tickCounter, ticksBefore) << "no logic tick runs inside the command";
    const CapturedFrame frame = captureFrame();
    ASSERT_FALSE(frame.empty());
    const std::string name = "screenshoot_" + std::to_string(now) + ".png";
    // Comparing the whole list also proves that the command left no second file in the folder.
    ASSERT_EQ(extras(), std::vector<std::string>{name});
    const std::string png = contents(documentsFolder() + "/Quiet HarbourCE/" + name);
    KImage image;
    ASSERT_TRUE(image.decode(3, reinterpret_cast<const uint8_t*>(png.data()), png.size()));
    ASSERT_EQ(static_cast<int>(image.width), frame.width);
    ASSERT_EQ(static_cast<int>(image.height), frame.height);
    int differing = 0;
    // Every seventh pixel in each direction is compared, which samples the whole frame without
    // visiting each pixel.
    for (int y = 0; y < frame.height; y += 7) {
        for (int x = 0; x < frame.width; x += 7) {
            const std::uint32_t drawn = frame.at(x, y);
            const std::uint32_t saved = image.pixels[static_cast<size_t>(y) * image.width + static_cast<size_t>(x)];
            for (int c = 0; c < 3; c++) {
                // Channel 0 is shifted down by 16 bits, 1 by 8 and 2 by 0, giving red, green and
                // blue; the top byte is ignored.
                const int savedChannel = static_cast<int>((saved >> (16 - 8 * c)) & 0xFF);
                // A difference of up to 2 per channel is accepted. The count is of channels, so
                // one wrong pixel can add three.
                if (std::abs(CapturedFrame::channel(drawn, c) - savedChannel) > 2)
                    differing++;
            }
        }
    }
    image.releasePixels();
    EXPECT_EQ(differing, 0);
    // The quay's water, as the fixture draws it.
    EXPECT_NEAR(CapturedFrame::channel(frame.at(100, 100), 2), 0x80, 8);

    call(content, "take_named_picture");
    // The timer is read again, since this picture has its own name. The first screenshot is still
    // in the folder but starts differently, so matches are counted instead of comparing the list.
    const std::regex named("main_[a-z_]+_" + std::to_string(getMilliseconds()) + "\\.png");
    int matches = 0;
    for (const std::string& file : extras())
        matches += std::regex_match(file, named) ? 1 : 0;
    EXPECT_EQ(matches, 1);
}

TEST_F(PlayerFiles, AStoreOutlivesTheGameAndWaitingSavesAreWrittenAtTheEnd) {
    {
        VyContent* content = start();
        ASSERT_NE(content, nullptr);
        call(content, "remember_opening");
        // On the first run the variable may be missing or hold another number; only 1 would mean
        // the store was already there.
        EXPECT_NE(global(content, "##opening_was_seen"), 1.0f);
        requestClose();
        // The game has to run to its end before the store is read below, as waiting saves are
        // written then.
        runToEnd(600);
    }
    const std::string store = stateFolder("QuietHarbour") + "/journey_store.xml";
    const std::string text = contents(store);
    EXPECT_NE(text.find("<opening_seen data=\"1|1\""), std::string::npos) << text;

    // The next run (the same state folder) finds it.
    EngineHarness next;
    ASSERT_TRUE(next.useFixtureGame("quiet_harbour"));
    // The first run's text is put in place before the boot, so the store exists when the new game
    // starts.
    next.writeState("journey_store.xml", text, "QuietHarbour");
    ASSERT_NE(next.boot(), nullptr);
    next.runUntil([&] { return next.game()->engine() && next.game()->engine()->currentContent; }, 600);
    VyContent* content = next.game()->engine()->currentContent;
    ASSERT_NE(content, nullptr);
    // The same function as in the first run now yields 1, and the store carried over is what makes
    // the difference.
    call(content, "remember_opening");
    EXPECT_EQ(global(content, "##opening_was_seen"), 1.0f);
}

// Plays one fixture game (tests/fixtures/games/$VY_FIXTURE_GAME/) through the engine harness,
// following the commands of its play.txt (their list: tests/fixtures/README.md). Each failed
// expectation names its line of play.txt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/EngineHarness.h"
#include "tests/support/LogText.h"
#include "tests/support/PackFixtures.h"

namespace {

// Drives the engine from a text script: readPlay turns the whole of play.txt into Commands, then
// the test boots the named game and carries them out in file order on one harness. Each command
// therefore acts on the state the earlier ones left, and a pixel check looks at a frame from the
// run before it. A failed EXPECT is recorded and the play goes on, while a failed ASSERT ends it
// at once.
struct Command {
    int line = 0;
    std::string word;
    // Kept as strings because not all are numbers: "focus" takes a word, "file" a path and "pixel"
    // a colour in hex.
    std::vector<std::string> numbers;  // the words after the command, up to a quoted text
    std::string text;                  // the quoted text, if any
    bool hasText = false;
};

// One command a line; '#' starts a comment; a text is everything between the first and the
// last double quote of the line.
std::vector<Command> readPlay(const std::string& path) {
    std::vector<Command> commands;
    std::ifstream in(path);
    std::string raw;
    for (int line = 1; std::getline(in, raw); line++) {
        Command command;
        command.line = line;
        const size_t open = raw.find('"');
        const size_t close = raw.rfind('"');
        std::string words = raw;
        // A lone quote makes open and close equal, so the line has no text and the quote stays
        // among the words. Words after the closing quote are dropped.
        if (open != std::string::npos && close > open) {
            command.text = raw.substr(open + 1, close - open - 1);
            command.hasText = true;
            words = raw.substr(0, open);
        }
        // Searched only after the quoted text is cut off, so a '#' inside the quotes stays part of
        // the text.
        if (const size_t hash = words.find('#'); hash != std::string::npos)
            words.resize(hash);
        std::istringstream parts(words);
        // Blank and comment lines give no command but still advance the line count, so c.line
        // matches the file.
        if (!(parts >> command.word))
            continue;
        for (std::string part; parts >> part;)
            command.numbers.push_back(part);
        commands.push_back(command);
    }
    return commands;
}

bool isRun(const std::string& word) {
    return word == "frames" || word == "ticks";
}

}  // namespace

TEST(FixtureGame, PlaysAsItsScriptExpects) {
    const char* name = std::getenv("VY_FIXTURE_GAME");
    ASSERT_NE(name, nullptr) << "VY_FIXTURE_GAME names the fixture game to play";
    const std::string play = std::string(VY_FIXTURES_DIR) + "/games/" + name + "/play.txt";
    const std::vector<Command> commands = readPlay(play);
    // An unreadable file also gives an empty list; without this check the test would pass having
    // checked nothing.
    ASSERT_FALSE(commands.empty()) << "no commands in " << play;

    EngineHarness harness;
    ASSERT_TRUE(harness.useFixtureGame(name));
    ASSERT_NE(harness.boot(), nullptr) << "the game did not start";

    for (size_t i = 0; i < commands.size(); i++) {
        const Command& c = commands[i];
        SCOPED_TRACE(play + ":" + std::to_string(c.line) + ": " + c.word);
        // A negative fallback marks the argument as required: if it is missing, a failure is
        // recorded and the command still runs with 0.
        auto number = [&](size_t index, long fallback = -1) {
            if (index >= c.numbers.size()) {
                if (fallback < 0)
                    ADD_FAILURE() << "missing argument " << index + 1;
                return fallback < 0 ? 0L : fallback;
            }
            // Base 0 goes by the prefix: "13" and "0x0D" both give 13, but "010" gives 8.
            return std::strtol(c.numbers[index].c_str(), nullptr, 0);
        };
        if (isRun(c.word)) {
            // Frames are read back only when a pixel check follows this run.
            bool pixelFollows = false;
            // Stops at the next run, whose own frames a later check would read. In "frames 5,
            // ticks 2, pixel" only the ticks keep frames.
            for (size_t j = i + 1; j < commands.size() && !isRun(commands[j].word); j++)
                pixelFollows = pixelFollows || commands[j].word == "pixel";
            harness.keepFrames(pixelFollows);
            const int count = static_cast<int>(number(0));
            if (c.word == "frames")
                EXPECT_EQ(harness.runFrames(count), count) << "the game ended early";
            else
                harness.runTicks(count);
            EXPECT_TRUE(harness.isRunning()) << "the game ended early";
        } else if (c.word == "move") {
            harness.moveMouse(static_cast<int>(number(0)), static_cast<int>(number(1)));
        } else if (c.word == "click") {
            harness.click(static_cast<int>(number(0)), static_cast<int>(number(1)), static_cast<int>(number(2, 1)));
        } else if (c.word == "key") {
            harness.pressKey(static_cast<unsigned>(number(0)));
        } else if (c.word == "text") {
            harness.typeText(c.text.c_str());
        } else if (c.word == "focus") {
            // Anything but "on", or no word at all, takes the focus away.
            harness.setFocus(!c.numbers.empty() && c.numbers[0] == "on");
        } else if (c.word == "close") {
            harness.requestClose();
        } else if (c.word == "running") {
            EXPECT_TRUE(harness.isRunning());
        } else if (c.word == "ended") {
            harness.runToEnd(10);
            EXPECT_FALSE(harness.isRunning());
        } else if (c.word == "log") {
            EXPECT_TRUE(logHas(c.text)) << logText();
        } else if (c.word == "no-log") {
            EXPECT_FALSE(logHas(c.text)) << logText();
        } else if (c.word == "pixel") {
            const CapturedFrame& frame = harness.lastFrame();
            ASSERT_FALSE(frame.empty()) << "no frame was read back";
            const std::uint32_t pixel = frame.at(static_cast<int>(number(0)), static_cast<int>(number(1)));
            // Read as hex with or without "0x"; a colour left out counts as black.
            const long expected = c.numbers.size() > 2 ? std::strtol(c.numbers[2].c_str(), nullptr, 16) : 0;
            const long tolerance = number(3, 2);
            for (int channel = 0; channel < 3; channel++) {
                // Takes red, green, then blue: E03020 gives 224, 48 and 32, and with the default
                // tolerance of 2 a red of 222 to 226 passes.
                const long want = (expected >> (8 * (2 - channel))) & 0xFF;
                EXPECT_NEAR(CapturedFrame::channel(pixel, channel), want, tolerance) << "channel " << channel;
            }
        } else if (c.word == "file") {
            ASSERT_FALSE(c.numbers.empty()) << "missing path";
            const std::string path = harness.dataHome() + "/" + c.numbers[0];
            EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
            // Without a quoted text, the file only has to exist.
            if (c.hasText) {
                EXPECT_NE(fixtures::readFile(path).find(c.text), std::string::npos) << fixtures::readFile(path);
            }
        } else {
            ADD_FAILURE() << "unknown command";
        }
    }
}

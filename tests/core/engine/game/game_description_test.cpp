/*
 * Checks how a game's start-up data is read and turned into settings: the XML description into a
 * VyGameInfo, the text of options.cfg into an array of EValue, and the description plus a desktop
 * size into a window layout. The first two work the same way: start values or defaults go in first
 * and the text is read over them, so what the text leaves out keeps its earlier value. The layout
 * cases also share the global screen size and offsets, which chooseWindowLayout reads and may
 * change. Those globals therefore have to be set before a layout is chosen, and set again once a
 * call has given up wide screen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "source/core/services/VyGameInfo.h"
#include "source/core/services/VyGameOptions.h"
#include "platform/system/KSystem.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/services/VyWindowLayout.h"
#include "tests/support/LogText.h"

namespace {

// Sets the start values before reading, since readXml writes just the fields its text gives and
// the rest would otherwise have no defined start. The description comes back even when reading
// failed, so a caller can check that the start values survived; pass ok to learn the result.
VyGameInfo readInfo(const std::string& xml, bool* ok = nullptr) {
    VyGameInfo info;
    info.setStartValues();
    bool result = info.readXml(xml.data(), xml.size());
    if (ok)
        *ok = result;
    return info;
}

}  // namespace

TEST(GameDescription, AbsentElementsKeepTheStartValuesAndEmptyOnesReadAsNothing) {
    VyGameInfo absent = readInfo("<Game/>");
    EXPECT_FALSE(absent.collectorsEdition);
    EXPECT_EQ(absent.screenWidth, 2048.0f);
    EXPECT_EQ(absent.screenHeight, 1536.0f);
    EXPECT_TRUE(absent.wideScreen);
    EXPECT_EQ(absent.wideScreenWidth, 2560.0f);
    EXPECT_TRUE(absent.hdResolution);
    EXPECT_EQ(absent.fontScale, -1.0f);
    EXPECT_EQ(absent.gameName, "TaldorGame");
    EXPECT_EQ(absent.safeGameName, "TaldorGame");
    EXPECT_EQ(absent.makerFolder, "Taldor");
    EXPECT_EQ(absent.gameVersion, "");

    // An element that is present but empty still counts as given: it turns a true switch to false
    // and a name to "", where leaving the element out kept true and "TaldorGame".
    VyGameInfo empty = readInfo(
        "<Game><ScreenWidth/><ScreenHeight></ScreenHeight><WideScreen/><WideScreenWidth/><HDResolution/>"
        "<FontScale/><GameName/><SafeGameName/><GameVersion/></Game>");
    // An empty size reads 0, which no screen has: it is held to the smallest size.
    EXPECT_EQ(empty.screenWidth, VyGameInfo::SCREEN_SIZE_MIN);
    EXPECT_EQ(empty.screenHeight, VyGameInfo::SCREEN_SIZE_MIN);
    EXPECT_FALSE(empty.wideScreen);
    EXPECT_EQ(empty.wideScreenWidth, VyGameInfo::SCREEN_SIZE_MIN);
    EXPECT_FALSE(empty.hdResolution);
    // The font scale is the exception among the empty elements: -1 means not given, so nothing
    // changes.
    EXPECT_EQ(empty.fontScale, -1.0f);
    EXPECT_EQ(empty.gameName, "");
    EXPECT_EQ(empty.safeGameName, "");
}

// The reading looks at the first character alone: 1, t, T, y and Y give true. "on" is false
// because it starts with o, and " 1" is false because the leading space is not skipped.
TEST(GameDescription, ABoolIsTrueOnlyForItsFirstLetter) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {{"1", true},      {"true", true}, {"True", true}, {"yes", true}, {"Y", true},  {"0", false},
                          {"false", false}, {"no", false},  {"on", false},  {" 1", false}, {"2", false}, {"", false}};
    for (const Case& c : cases) {
        VyGameInfo info = readInfo(std::string("<Game><CollectorsEdition>") + c.text + "</CollectorsEdition></Game>");
        EXPECT_EQ(info.collectorsEdition, c.expected) << "'" << c.text << "'";
    }
}

// Elements are applied in document order, so the second GameName replaces "First", and WideScreen
// ends false after 1 and then 0. The element with an unknown name does not stop the reading of the
// others, and sizes keep their fraction, as 768.5 shows.
TEST(GameDescription, ReadsEveryFieldAndALaterDuplicateWins) {
    VyGameInfo info = readInfo(
        "<?xml version=\"1.0\"?>\n<Game>\n"
        "  <GameName>First</GameName><GameName>The Lantern Keeper</GameName>\n"
        "  <SafeGameName>LanternKeeper</SafeGameName><GameVersion>0.1</GameVersion>\n"
        "  <ScreenWidth>1024</ScreenWidth><ScreenHeight>768.5</ScreenHeight>\n"
        "  <WideScreenWidth>1280</WideScreenWidth><WideScreen>1</WideScreen><WideScreen>0</WideScreen>\n"
        "  <ForceWide>y</ForceWide><iPhone>t</iPhone><PortraitMode>1</PortraitMode>\n"
        "  <RuntimeSoundLoading>1</RuntimeSoundLoading><FontScale>0.75</FontScale>\n"
        "  <ShowMousePointer>1</ShowMousePointer><Unknown>5</Unknown>\n"
        "</Game>");
    EXPECT_EQ(info.gameName, "The Lantern Keeper");
    EXPECT_EQ(info.safeGameName, "LanternKeeper");
    EXPECT_EQ(info.gameVersion, "0.1");
    EXPECT_EQ(info.screenWidth, 1024.0f);
    EXPECT_EQ(info.screenHeight, 768.5f);
    EXPECT_EQ(info.wideScreenWidth, 1280.0f);
    EXPECT_FALSE(info.wideScreen);
    EXPECT_TRUE(info.forceWide);
    EXPECT_TRUE(info.iPhone);
    EXPECT_TRUE(info.portraitMode);
    EXPECT_TRUE(info.runtimeSoundLoading);
    EXPECT_EQ(info.fontScale, 0.75f);
}

// The accepted scales run from 0.25 to 4 with both ends included: 0.2 and 5 are refused. Text that
// is no number, such as "abc", is refused with a log line, while an empty element passes silently
// as not given.
TEST(GameDescription, AFontScaleOutsideTheTextScalesIsRefusedWithALogLine) {
    struct Case {
        const char* text;
        float expected;  // -1: refused, the field keeps its start value
        bool logged;
    };
    // -1 itself is "not given", as the start value, and is taken without a word.
    const Case cases[] = {
        {"0.75", 0.75f, false}, {"-1", -1.0f, false},  {"", -1.0f, false},  {"0.25", 0.25f, false},
        {"4", 4.0f, false},     {"1e30", -1.0f, true}, {"5", -1.0f, true},  {"0.2", -1.0f, true},
        {"0", -1.0f, true},     {"abc", -1.0f, true},  {"-2", -1.0f, true}, {"inf", -1.0f, true},
        {"nan", -1.0f, true},
    };
    for (const Case& c : cases) {
        // The log gathers lines across cases. Without clearing it, the line written for "1e30"
        // would still be found for "5", and a missing message there would go unnoticed.
        clearLogBuffer();
        VyGameInfo info = readInfo(std::string("<Game><FontScale>") + c.text + "</FontScale></Game>");
        EXPECT_EQ(info.fontScale, c.expected) << "'" << c.text << "'";
        EXPECT_EQ(logHas("Game: game.xml FontScale"), c.logged) << "'" << c.text << "'\n" << logText();
    }
    // A refused value leaves the one an earlier element gave.
    VyGameInfo info = readInfo("<Game><FontScale>0.5</FontScale><FontScale>1e30</FontScale></Game>");
    EXPECT_EQ(info.fontScale, 0.5f);
}

// A failed read must change nothing, not even the fields that came before the fault: in the first
// case GameName is complete and closed before the text breaks off, yet the name stays
// "TaldorGame". The two messages tell XML that cannot be parsed from XML that parses but has a
// root other than Game.
TEST(GameDescription, BrokenXmlOrAnotherRootKeepsTheStartValuesAndSaysSo) {
    struct Case {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"<Game><GameName>Half</GameName><ScreenWidth>10", "Cannot load game.xml.\r\n"},
        {"<Game><GameName>Bad</Game>", "Cannot load game.xml.\r\n"},
        {"", "Cannot load game.xml.\r\n"},
        {"<Other><GameName>Elsewhere</GameName></Other>", "Invalid XML data.\r\n"},
    };
    for (const Case& c : cases) {
        // The capture has to begin before the read and be fetched within the same pass, because
        // googletest allows one stdout capture at a time.
        testing::internal::CaptureStdout();
        bool ok = true;
        VyGameInfo info = readInfo(c.xml, &ok);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.xml;
        EXPECT_FALSE(ok);
        EXPECT_EQ(info.gameName, "TaldorGame");
        EXPECT_EQ(info.screenWidth, 2048.0f);
    }
}

TEST(GameDescription, ReadsUtf16Text) {
    std::u16string text = u"\xFEFF<Game><GameName>Le Gardien</GameName></Game>";
    VyGameInfo info;
    info.setStartValues();
    // The size is given in bytes, not characters: the byte order mark and 44 characters make 45
    // units of 16 bits, so 90 bytes. Passing text.size() alone would cut the document in half.
    EXPECT_TRUE(info.readXml(text.data(), text.size() * sizeof(char16_t)));
    EXPECT_EQ(info.gameName, "Le Gardien");
}

TEST(GameOptions, DefaultsAndTheIntegerReading) {
    EValue options[OPTION_COUNT];
    setDefaultOptions(options);
    EXPECT_EQ(optionToInt(options[OPTION_FULLSCREEN]), 1);
    EXPECT_EQ(options[OPTION_MUSIC].payload.number, 0.75f);
    EXPECT_EQ(optionToInt(options[OPTION_HD_GRAPHICS]), 1);
    // Proportions kept from the first frame, before anything could choose them.
    EXPECT_EQ(optionToInt(options[OPTION_FIXED_ASPECT_RATIO]), 1);
    // The options file has no key for this option, so the defaults have to make it a number.
    EXPECT_EQ(options[OPTION_MUSIC_FADE_OFF].type, vtNumber);

    EValue value;
    EXPECT_EQ(optionToInt(value), 0);  // unset
    const std::pair<float, int> cases[] = {{0.5f, 1}, {0.49f, 0}, {-0.5f, -1}, {-0.49f, 0}, {2.5f, 3}, {1.0f, 1}};
    for (auto [number, expected] : cases) {
        value.setNumber(number);
        EXPECT_EQ(optionToInt(value), expected) << number;
    }
}

// Each line is split into key and value and laid over the defaults. Keys are matched with their
// case: if "Music=0.1" counted as music, it would replace the 1.0 that the first line left. A line
// ending in \r\n reads like one ending in \n.
TEST(GameOptions, FileLinesAreClampedAndUnknownOnesIgnored) {
    clearLogBuffer();
    EValue options[OPTION_COUNT];
    setDefaultOptions(options);
    readOptionsText(
        "music=1.7\nfullscreen=5\r\nhardware_cursor=-3\nsfx=-0.5\nvoice=0.25\ncutscene_music=abc\n"
        "Music=0.1\nfixed_aspect_ratio\nhd_graphics=0=1\nunknown=1\n",
        options);
    EXPECT_EQ(options[OPTION_MUSIC].payload.number, 1.0f);
    EXPECT_EQ(options[OPTION_FULLSCREEN].payload.number, 1.0f);
    EXPECT_EQ(options[OPTION_HARDWARE_CURSOR].payload.number, 0.0f);
    EXPECT_EQ(options[OPTION_SFX].payload.number, 0.0f);
    EXPECT_EQ(options[OPTION_VOICE].payload.number, 0.25f);
    // Text that is no number reads as 0 and replaces the default of 0.75; it does not leave the
    // default in place.
    EXPECT_EQ(options[OPTION_CUTSCENE_MUSIC].payload.number, 0.0f);
    EXPECT_EQ(options[OPTION_FIXED_ASPECT_RATIO].payload.number, 1.0f);  // no '=': default kept
    EXPECT_EQ(options[OPTION_HD_GRAPHICS].payload.number, 0.0f);         // split at the first '='
    // Each value held to its range is said once; one in range, or no number, is not.
    for (const char* held :
         {"music 1.7 taken as 1", "fullscreen 5 taken as 1", "hardware_cursor -3 taken as 0", "sfx -0.5 taken as 0"})
        EXPECT_TRUE(logHas(std::string("Option out of range: ") + held)) << held << "\n" << logText();
    for (const char* kept : {"voice", "cutscene_music", "hd_graphics"})
        EXPECT_FALSE(logHas(std::string("Option out of range: ") + kept)) << kept;
}

// Switches are written as rounded whole numbers and volumes with three decimals, so 0.6 for HD
// graphics becomes 1 and the cleared voice becomes 0.000. The fade-off option is set here to show
// that it stays out of the file. Adding or reordering keys changes the exact text expected below.
TEST(GameOptions, TheFileHoldsTheEightKeysInOrderAndReadsBack) {
    EValue options[OPTION_COUNT];
    setDefaultOptions(options);
    options[OPTION_FULLSCREEN].setNumber(0.0f);
    options[OPTION_MUSIC].setNumber(0.3f);
    options[OPTION_VOICE].clear();
    options[OPTION_HD_GRAPHICS].setNumber(0.6f);
    options[OPTION_MUSIC_FADE_OFF].setNumber(1.0f);
    std::string text = formatOptionsText(options);
    EXPECT_EQ(text,
              "fullscreen=0\nhardware_cursor=0\nmusic=0.300\ncutscene_music=0.750\nsfx=0.750\nvoice=0.000\n"
              "fixed_aspect_ratio=1\nhd_graphics=1\n");

    EValue back[OPTION_COUNT];
    setDefaultOptions(back);
    readOptionsText(text.c_str(), back);
    EXPECT_EQ(back[OPTION_FULLSCREEN].payload.number, 0.0f);
    EXPECT_EQ(back[OPTION_MUSIC].payload.number, 0.3f);
    EXPECT_EQ(back[OPTION_VOICE].payload.number, 0.0f);
}

// A script's arithmetic can leave a volume without end or not a number; the file written at
// quit keeps a volume the next start reads back as the nearest one it can play.
TEST(GameOptions, AVolumeWithoutEndOrNumberIsWrittenAsTheVolumeItReadsBackAs) {
    const float infinity = std::numeric_limits<float>::infinity();
    EValue options[OPTION_COUNT];
    setDefaultOptions(options);
    options[OPTION_MUSIC].setNumber(infinity);
    options[OPTION_CUTSCENE_MUSIC].setNumber(-infinity);
    // NaN compares false with both ends of the range, so an ordinary comparison against 0 and 1
    // does not catch it. It has to come out as 0.000, a number the next start can read.
    options[OPTION_SFX].setNumber(std::numeric_limits<float>::quiet_NaN());
    std::string text = formatOptionsText(options);
    EXPECT_NE(text.find("music=1.000\ncutscene_music=0.000\nsfx=0.000\nvoice=0.750\n"), std::string::npos) << text;

    EValue back[OPTION_COUNT];
    setDefaultOptions(back);
    readOptionsText(text.c_str(), back);
    EXPECT_EQ(back[OPTION_MUSIC].payload.number, 1.0f);
    EXPECT_EQ(back[OPTION_CUTSCENE_MUSIC].payload.number, 0.0f);
    EXPECT_EQ(back[OPTION_SFX].payload.number, 0.0f);
}

TEST(GameOptions, PathInTheStateFolderOrItsCollectorsEditionFolder) {
    char path[260];
    ASSERT_TRUE(makeOptionsPath("/home/p/.local/share/Taldor/Game", false, path, sizeof(path)));
    EXPECT_STREQ(path, "/home/p/.local/share/Taldor/Game/options.cfg");
    ASSERT_TRUE(makeOptionsPath("/home/p/.local/share/Taldor/Game", true, path, sizeof(path)));
    EXPECT_STREQ(path, "/home/p/.local/share/Taldor/Game/CE/options.cfg");
    // A path that would be cut is refused rather than written somewhere else.
    std::string longFolder(250, 'a');
    // The 250 letters plus the 12 characters of "/options.cfg" and the closing zero need 263
    // bytes, three more than the buffer has.
    EXPECT_FALSE(makeOptionsPath(longFolder.c_str(), false, path, sizeof(path)));
}

namespace {

// A desktop of a chosen size. A window fits when there are 8 more pixels across and 30 more down
// than its own size, so 1024 x 768 fits on 1280 x 1024 but not on a desktop of exactly 1024 x 768.
class Desktop : public VyDesktop {
public:
    Desktop(int w, int h) : width(w), height(h) {}
    int getDesktopWidth() override { return width; }
    int getDesktopHeight() override { return height; }
    bool windowFitsOnDesktop(int w, int h) override { return w + 8 <= width && h + 30 <= height; }
    int width;
    int height;
};

// The screen globals as the game object sets them from a description before the window.
void setScreenFor(const VyGameInfo& info, bool wide) {
    // The offsets are cleared as well, because a layout that gave up wide screen in an earlier
    // case leaves them moved.
    screenOffsetX = screenOffsetY = 0.0f;
    screenWidth = wide ? info.wideScreenWidth : info.screenWidth;
    screenHeight = info.screenHeight;
    screenHalfWidth = screenWidth / 2.0f;
    screenHalfHeight = screenHeight / 2.0f;
}

}  // namespace

TEST(WindowLayout, WideScreenIsKeptOnAWideDesktopAndGivenUpOnANarrowOne) {
    VyGameInfo info;
    info.setStartValues();

    setScreenFor(info, true);
    Desktop wideDesktop(1920, 1080);
    VyWindowLayout kept = chooseWindowLayout(info, true, wideDesktop);
    EXPECT_TRUE(kept.wide);
    // The window keeps the proportions of the game's screen: 2560 x 1536 and 1280 x 768 are both 5
    // to 3.
    EXPECT_EQ(kept.windowedWidth, 1280);
    EXPECT_EQ(kept.windowedHeight, 768);
    EXPECT_EQ(screenWidth, 2560.0f);
    EXPECT_EQ(screenOffsetX, 0.0f);

    setScreenFor(info, true);
    Desktop squareDesktop(1280, 1024);
    VyWindowLayout givenUp = chooseWindowLayout(info, true, squareDesktop);
    EXPECT_FALSE(givenUp.wide);
    EXPECT_EQ(givenUp.windowedWidth, 1024);
    EXPECT_EQ(givenUp.windowedHeight, 768);
    EXPECT_EQ(screenWidth, 2048.0f);
    EXPECT_EQ(screenHalfWidth, 1024.0f);
    // Half of the width given up: (2560 - 2048) / 2 = 256.
    EXPECT_EQ(screenOffsetX, 256.0f);

    // The same desktop that just lost wide screen keeps it once the description forces it. The
    // globals are set again first, since the last call narrowed the screen to 2048.
    info.forceWide = true;
    setScreenFor(info, true);
    EXPECT_TRUE(chooseWindowLayout(info, true, squareDesktop).wide);
}

// When the usual window does not fit, a smaller one of the same proportions is taken: 1280 x 768
// would need 1288 x 798 and becomes 1000 x 600, and 1024 x 768 would need 1032 x 798 and becomes
// 800 x 600.
TEST(WindowLayout, SmallDesktopsGetSmallerWindows) {
    VyGameInfo info;
    info.setStartValues();
    // Wide kept, but 1280 x 768 does not fit.
    setScreenFor(info, true);
    Desktop laptop(1280, 720);
    VyWindowLayout wide = chooseWindowLayout(info, true, laptop);
    EXPECT_TRUE(wide.wide);
    EXPECT_EQ(wide.windowedWidth, 1000);
    EXPECT_EQ(wide.windowedHeight, 600);
    // Wide given up, and 1024 x 768 does not fit either.
    setScreenFor(info, true);
    Desktop old(1024, 768);
    VyWindowLayout normal = chooseWindowLayout(info, true, old);
    EXPECT_FALSE(normal.wide);
    EXPECT_EQ(normal.windowedWidth, 800);
    EXPECT_EQ(normal.windowedHeight, 600);
    // A game without wide screen never asks.
    info.wideScreen = false;
    setScreenFor(info, false);
    VyWindowLayout plain = chooseWindowLayout(info, false, old);
    // The window keeps its usual width although this desktop has no room for it: the step down to
    // 800 x 600 is not taken for a game without wide screen.
    EXPECT_EQ(plain.windowedWidth, 1024);
    EXPECT_EQ(screenOffsetX, 0.0f);
}

// The height is what the desktop leaves after 96 pixels, 1080 - 96 = 984, and the width follows
// from the upright 768 x 1024 shape: 768 * 984 / 1024 = 738.
TEST(WindowLayout, PortraitWindowsFollowTheDesktopHeight) {
    VyGameInfo info;
    info.setStartValues();
    info.portraitMode = true;
    info.wideScreen = false;
    screenWidth = 1536.0f;
    screenHeight = 2048.0f;
    Desktop desktop(1920, 1080);
    VyWindowLayout layout = chooseWindowLayout(info, false, desktop);
    EXPECT_EQ(layout.windowedHeight, 984);
    EXPECT_EQ(layout.windowedWidth, 768 * 984 / 1024);
}

// In portrait the wide side is the height, so giving up wide screen shortens screenHeight from
// 2560 to 2048 and moves the vertical offset by half the difference, 256.
TEST(WindowLayout, PortraitGivesUpWideScreenWithoutDividingByAnEmptyDesktop) {
    VyGameInfo info;
    info.setStartValues();
    info.portraitMode = true;
    // Portrait: the screen globals are the description's sizes swapped.
    screenWidth = 1536.0f;
    screenHeight = 2560.0f;
    screenOffsetY = 0.0f;
    Desktop tall(1080, 1920);
    VyWindowLayout layout = chooseWindowLayout(info, true, tall);
    EXPECT_FALSE(layout.wide);
    EXPECT_EQ(screenHeight, 2048.0f);
    EXPECT_EQ(screenOffsetY, 256.0f);
    EXPECT_EQ(layout.windowedWidth, 768);  // 1024 / 1824 = 0: no division
    EXPECT_EQ(layout.windowedHeight, 1024);

    // The call above lowered the height to 2048, so the wide height is put back before the next
    // layout is chosen.
    screenHeight = 2560.0f;
    Desktop empty(50, 96);  // no room at all below the task bar
    VyWindowLayout none = chooseWindowLayout(info, true, empty);
    EXPECT_FALSE(none.wide);
    // With 96 - 96 = 0 pixels of height left there is nothing to scale by, and the layout falls
    // back to a fixed 800 x 600, which is not upright.
    EXPECT_EQ(none.windowedWidth, 800);
    EXPECT_EQ(none.windowedHeight, 600);
}

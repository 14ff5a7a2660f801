// The start-up test comes first in this executable: the clock is set up once per process.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <unistd.h>

#include "platform/graphics/KGraphicsFactory.h"
#include "platform/system/KSystem.h"
#include "tests/support/LogText.h"

TEST(SystemStartUp, LogsHostClockBindingAndDataFolder) {
    clearLogBuffer();
    systemServicesStarted = false;
    initSystemServices();
    std::string log = logText();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);

    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\d\d:\d\d:\d\d: System: running on Linux \S+ \(\S+\)\n)"))) << log;
    EXPECT_NE(log.find("System: using high-performance counter\n"), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(System: cpu mask is 0x[0-9A-F]+\n)"))) << log;
    EXPECT_NE(log.find("System: data path is " + std::string(cwd) + "\n"), std::string::npos) << log;
    EXPECT_STREQ(getDataFolder(), cwd);
    EXPECT_EQ(osKind, 0);
    EXPECT_TRUE(systemServicesStarted);

    // A second call does nothing; after the clean-up clears the flag it runs again, but the
    // clock keeps its start.
    clearLogBuffer();
    initSystemServices();
    EXPECT_EQ(logText(), "");
    systemServicesStarted = false;
    initSystemServices();
    log = logText();
    EXPECT_NE(log.find("System: running on"), std::string::npos);
    EXPECT_EQ(log.find("high-performance"), std::string::npos);
}

TEST(SystemStartUp, MillisecondsFollowTheClock) {
    initSystemServices();
    compat::setManualClock(true);
    int before = getMilliseconds();
    Sleep(250);
    EXPECT_EQ(getMilliseconds() - before, 250);
    compat::advanceManualClock(1000);  // microseconds
    EXPECT_EQ(getMilliseconds() - before, 251);
    compat::setManualClock(false);
}

TEST(SystemStartUp, CreateGraphicMakesAnEmptyPicture) {
    KGraphic* picture = createGraphic();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), 0.0f);
    EXPECT_EQ(picture->getTextureWidth(), 0.0f);
    EXPECT_FALSE(picture->isRenderTargetLost());
    delete picture;
}

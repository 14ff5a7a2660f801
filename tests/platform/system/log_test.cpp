#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "platform/system/KSystem.h"

TEST(Log, LineHasTimePrefixAndNewline) {
    clearLogBuffer();
    logMessage("System: data path is %s", "/tmp/x");
    int used = 0;
    const char* buffer = getLogBuffer(&used);
    std::string text(buffer, static_cast<size_t>(used));
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d:\d\d:\d\d: System: data path is /tmp/x\n)"))) << text;
}

TEST(Log, BufferKeepsOnlyWhatFitsAndNeverFails) {
    clearLogBuffer();
    std::string line(100, 'a');
    for (int i = 0; i < 200; ++i)
        logMessage("%s", line.c_str());  // 200 lines of 111 bytes: far over 8,192
    int used = 0;
    const char* buffer = getLogBuffer(&used);
    EXPECT_EQ(used, LOG_BUFFER_SIZE);
    // 73 whole lines of 111 bytes, then the first 89 bytes of the 74th.
    EXPECT_EQ(buffer[111 * 73 - 1], '\n');
    EXPECT_EQ(buffer[LOG_BUFFER_SIZE - 1], 'a');
    logMessage("dropped");
    getLogBuffer(&used);
    EXPECT_EQ(used, LOG_BUFFER_SIZE);
}

TEST(Log, CallerTextIsCutAt2047Characters) {
    clearLogBuffer();
    std::string huge(5000, 'b');
    logMessage("%s", huge.c_str());
    int used = 0;
    getLogBuffer(&used);
    EXPECT_EQ(used, 10 + 2047 + 1);  // "hh:mm:ss: " + text + "\n"
}

TEST(Log, VyLogStderrEchoesEveryLine) {
    // A fresh process: the environment is read at the first line a process logs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("VY_LOG", "stderr", 1);
            logMessage("Sound: echo %d", 7);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]: Sound: echo 7");
}

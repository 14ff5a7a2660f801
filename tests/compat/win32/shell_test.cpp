#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "compat/win32/Win32Shell.h"
#include "compat/win32/Win32Unicode.h"
#include "tests/support/ScratchFolder.h"

namespace {

std::string specialFolder(int which, BOOL create) {
    WCHAR path[MAX_PATH];
    if (!SHGetSpecialFolderPathW(nullptr, path, which, create))
        return "(none)";
    return compat::toUtf8(path);
}

bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(Win32Shell, AppDataFollowsXdgDataHome) {
    ScratchFolder scratch;
    ScopedEnv home("HOME", scratch.at("home").c_str());
    {
        ScopedEnv data("XDG_DATA_HOME", scratch.at("data-home/").c_str());
        EXPECT_EQ(specialFolder(CSIDL_APPDATA, FALSE), scratch.at("data-home"));
        EXPECT_FALSE(isFolder(scratch.at("data-home")));
        EXPECT_EQ(specialFolder(CSIDL_APPDATA, TRUE), scratch.at("data-home"));
        EXPECT_TRUE(isFolder(scratch.at("data-home")));
    }
    {
        // A relative value is not a valid XDG folder and is ignored.
        ScopedEnv data("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(specialFolder(CSIDL_APPDATA, FALSE), scratch.at("home/.local/share"));
    }
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(specialFolder(CSIDL_APPDATA, TRUE), scratch.at("home/.local/share"));
        EXPECT_TRUE(isFolder(scratch.at("home/.local/share")));
    }
}

TEST(Win32Shell, DocumentsAndPicturesFromUserDirs) {
    ScratchFolder scratch;
    ScopedEnv home("HOME", scratch.at("home").c_str());
    ScopedEnv config("XDG_CONFIG_HOME", scratch.at("config").c_str());
    EXPECT_EQ(specialFolder(CSIDL_PERSONAL, FALSE), scratch.at("home/Documents"));
    EXPECT_EQ(specialFolder(CSIDL_MYPICTURES, FALSE), scratch.at("home/Pictures"));

    scratch.makeFolder("config");
    scratch.writeFile("config/user-dirs.dirs",
                      "# written by xdg-user-dirs-update\n"
                      "XDG_DOCUMENTS_DIR=\"$HOME/My Docs\"\n"
                      "XDG_PICTURES_DIR=\"" +
                          scratch.at("pics") + "\"\n");
    EXPECT_EQ(specialFolder(CSIDL_PERSONAL, FALSE), scratch.at("home/My Docs"));
    EXPECT_EQ(specialFolder(CSIDL_MYPICTURES, TRUE), scratch.at("pics"));
    EXPECT_TRUE(isFolder(scratch.at("pics")));
    EXPECT_EQ(specialFolder(0x7777, FALSE), "(none)");
}

TEST(Win32Shell, OnlyWebAndMailLinksAreOpenable) {
    struct Case {
        const char* link;
        bool openable;
    };
    const Case cases[] = {
        {"http://example.org/", true},
        {"https://example.org/a?b=c&d", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"mailto:someone@example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"-e", false},
        {"https://example.org/\nrm", false},
        {"", false},
        {"http:/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compat::isOpenableLink(c.link), c.openable) << c.link;
    EXPECT_FALSE(compat::isOpenableLink(nullptr));
}

TEST(Win32Shell, OpenPassesTheLinkAsOneArgumentToXdgOpen) {
    std::vector<std::vector<std::string>> started;
    compat::setSpawnHook([&](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return true;
    });
    EXPECT_GT(ShellExecuteW(nullptr, u"open", u"https://x y; rm -rf ~", nullptr, nullptr, SW_SHOWMAXIMIZED), 32);
    EXPECT_EQ(ShellExecuteW(nullptr, u"open", u"file:///etc/passwd", nullptr, nullptr, SW_SHOWMAXIMIZED),
              SE_ERR_ACCESSDENIED);
    EXPECT_EQ(ShellExecuteW(nullptr, u"edit", u"https://example.org", nullptr, nullptr, SW_SHOWMAXIMIZED),
              SE_ERR_ACCESSDENIED);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "https://x y; rm -rf ~"}));

    compat::setSpawnHook([](const std::vector<std::string>&) { return false; });
    EXPECT_EQ(ShellExecuteW(nullptr, u"open", u"https://example.org", nullptr, nullptr, SW_SHOWMAXIMIZED),
              SE_ERR_NOASSOC);
    compat::setSpawnHook(nullptr);
}

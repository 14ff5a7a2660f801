#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "compat/win32/Win32Files.h"
#include "compat/win32/Win32Unicode.h"
#include "tests/support/ScratchFolder.h"

namespace {

std::u16string wide(const std::string& text) {
    return compat::toUtf16(text.c_str());
}

std::string readAll(FILE* file) {
    std::string text;
    char buffer[64];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    return text;
}

std::vector<std::pair<std::string, bool>> listFolder(const std::string& pattern) {
    std::vector<std::pair<std::string, bool>> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(wide(pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.emplace_back(compat::toUtf8(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(find);
    return names;
}

}  // namespace

TEST(Win32Files, OpenFindsLooseFileIgnoringLetterCaseAndBackslashes) {
    ScratchFolder scratch;
    scratch.makeFolder("Data/Scenes");
    scratch.writeFile("Data/Scenes/Room.TXT", "room");
    for (const char* name : {"Data/Scenes/Room.TXT", "data/scenes/room.txt", "DATA\\SCENES\\ROOM.txt"}) {
        FILE* file = _wfopen(wide(scratch.at(name)).c_str(), u"rb");
        ASSERT_NE(file, nullptr) << name;
        EXPECT_EQ(readAll(file), "room");
        std::fclose(file);
    }
    EXPECT_EQ(_wfopen(wide(scratch.at("data/scenes/other.txt")).c_str(), u"rb"), nullptr);
    EXPECT_EQ(_wfopen(wide(scratch.at("data/nowhere/room.txt")).c_str(), u"rb"), nullptr);
    // A folder is never a file, as named or found ignoring letter case.
    for (const char* name : {"Data/Scenes", "data/scenes"}) {
        errno = 0;
        EXPECT_EQ(_wfopen(wide(scratch.at(name)).c_str(), u"rb"), nullptr) << name;
        EXPECT_EQ(errno, EISDIR) << name;
    }
}

TEST(Win32Files, WritingUsesTheExistingFileOrFolderOfAnyCase) {
    ScratchFolder scratch;
    scratch.makeFolder("Saves");
    scratch.writeFile("Saves/Options.cfg", "old");
    FILE* file = compat::openFile(scratch.at("saves/options.cfg").c_str(), "wt");
    ASSERT_NE(file, nullptr);
    std::fputs("new", file);
    std::fclose(file);
    file = compat::openFile(scratch.at("saves/profile.cfg").c_str(), "wb");  // new file, folder by case
    ASSERT_NE(file, nullptr);
    std::fclose(file);

    auto names = listFolder(scratch.at("Saves\\*.*"));
    std::vector<std::pair<std::string, bool>> expected = {
        {".", true}, {"..", true}, {"Options.cfg", false}, {"profile.cfg", false}};
    EXPECT_EQ(names, expected);
    file = compat::openFile(scratch.at("Saves/Options.cfg").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(file), "new");
    std::fclose(file);
}

TEST(Win32Files, ResolvePathPicksTheFirstMatchByByteOrder) {
    ScratchFolder scratch;
    scratch.writeFile("b.PNG", "");
    scratch.writeFile("B.png", "");
    EXPECT_EQ(compat::resolvePath(scratch.at("b.png").c_str(), false), scratch.at("B.png"));
    EXPECT_EQ(compat::resolvePath(scratch.at("c.png").c_str(), false), std::nullopt);
    EXPECT_EQ(compat::resolvePath(scratch.at("c.png").c_str(), true), scratch.at("c.png"));
    EXPECT_EQ(compat::resolvePath(scratch.at("x/c.png").c_str(), true), std::nullopt);
}

TEST(Win32Files, FolderListingWithDotEntriesAndWildcards) {
    ScratchFolder scratch;
    scratch.makeFolder("Music/sub");
    scratch.writeFile("Music/b.ogg", "");
    scratch.writeFile("Music/a.OGG", "");
    scratch.writeFile("Music/readme", "");

    std::vector<std::pair<std::string, bool>> all = {{".", true},      {"..", true},      {"a.OGG", false},
                                                     {"b.ogg", false}, {"readme", false}, {"sub", true}};
    EXPECT_EQ(listFolder(scratch.at("music\\*.*")), all);  // "*.*" matches names without a dot too
    EXPECT_EQ(listFolder(scratch.at("Music/*")), all);
    std::vector<std::pair<std::string, bool>> ogg = {{"a.OGG", false}, {"b.ogg", false}};
    EXPECT_EQ(listFolder(scratch.at("Music/*.ogg")), ogg);
    std::vector<std::pair<std::string, bool>> one = {{"b.ogg", false}};
    EXPECT_EQ(listFolder(scratch.at("Music/?.ogg")), ogg);
    EXPECT_EQ(listFolder(scratch.at("Music/b*")), one);

    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(wide(scratch.at("Missing/*.*")).c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(wide(scratch.at("Music/*.wav")).c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Win32Files, CreateDirectoryAndAttributes) {
    ScratchFolder scratch;
    EXPECT_TRUE(CreateDirectoryW(wide(scratch.at("Maker")).c_str(), nullptr));
    EXPECT_TRUE(CreateDirectoryW(wide(scratch.at("maker\\Game")).c_str(), nullptr));  // parent by case
    struct stat st;
    EXPECT_EQ(stat(scratch.at("Maker/Game").c_str(), &st), 0);
    EXPECT_FALSE(CreateDirectoryW(wide(scratch.at("MAKER")).c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(wide(scratch.at("none/Game")).c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    scratch.writeFile("Maker/Game/save.dat", "x");
    EXPECT_EQ(GetFileAttributesW(wide(scratch.at("maker/game")).c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(wide(scratch.at("maker/game/SAVE.DAT")).c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesW(wide(scratch.at("maker/game/none.dat")).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Win32Files, ShortPathIsTheNameItselfAndBufferSizesFollowWin32) {
    ScratchFolder scratch;
    std::u16string name = wide(scratch.path());
    WCHAR buffer[MAX_PATH];
    EXPECT_EQ(GetShortPathNameW(name.c_str(), buffer, MAX_PATH), name.size());
    EXPECT_EQ(std::u16string(buffer), name);
    EXPECT_EQ(GetShortPathNameW(name.c_str(), buffer, 2), name.size() + 1);
    EXPECT_EQ(GetShortPathNameW(wide(scratch.at("missing")).c_str(), buffer, MAX_PATH), 0u);

    DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(compat::toUtf8(buffer), cwd);
    EXPECT_EQ(GetCurrentDirectoryW(1, buffer), length + 1);
}

TEST(Win32Files, UnicodeNamesRoundTrip) {
    ScratchFolder scratch;
    std::u16string name = wide(scratch.at("")) + u"\u00e9t\u00e9 \U0001F600.txt";
    FILE* file = _wfopen(name.c_str(), u"wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    auto names = listFolder(scratch.at("*.txt"));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].first, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.txt");
}

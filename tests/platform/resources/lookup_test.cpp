/*
 * Checks how a resource name is resolved: mounted archives are asked in the order they were added,
 * then the file system, where a name differing only in letter case still matches. The fixture
 * tests build real packs and loose files in a temporary folder, then compare the loaded bytes, the
 * file details and the result codes. The mounted archives are shared state behind free functions,
 * so what a lookup returns depends on the mounting calls made before it. The last two tests need
 * no folder and mount nothing.
 */
#include <filesystem>

#include "platform/resources/KResourceArchiveDirect.h"
#include "platform/resources/KResourceFileDirect.h"
#include "platform/resources/KResourceFileTar.h"

#include "tests/platform/resources/resource_test_util.h"

using LookupTest = ResourceTest;

TEST_F(LookupTest, WithoutArchivesEveryLookupGoesToTheFileSystem) {
    fixtures::writeFile(path("loose.txt"), std::string("loose"));
    EXPECT_EQ(getResourceArchiveCount(), 0);
    EXPECT_EQ(load(path("loose.txt")), "loose");
    KResourceFileInfo info;
    ASSERT_TRUE(getResourceFileInfo(path("loose.txt").c_str(), &info));
    EXPECT_EQ(info.inArchive, 0);
    EXPECT_EQ(info.isFolder, 0);
    EXPECT_EQ(info.size, 5u);
    ASSERT_TRUE(getResourceFileInfo(folder.c_str(), &info));
    EXPECT_EQ(info.isFolder, 1);
    EXPECT_FALSE(getResourceFileInfo(path("nothing.txt").c_str(), &info));

    KResourceHandle handle;
    EXPECT_EQ(handle.open(path("nothing.txt").c_str()), K_RESOURCE_NOT_FOUND);
    // A failed open leaves the handle without a file, and read must report that before it touches
    // the buffer, which is null here.
    EXPECT_EQ(handle.read(nullptr, 1), K_RESOURCE_NOTHING_TO_OPEN);
    ASSERT_EQ(handle.open(path("loose.txt").c_str()), K_RESOURCE_OK);
    // Zero-filled and larger than the four bytes read below, so the text is terminated when it is
    // turned into a string.
    char buffer[8] = {};
    // The first argument is the origin (0 is the start), the second the offset. From offset 1 of
    // "loose", four bytes give "oose" and leave the position at 5, the end of the file, so the
    // second read of four has nothing left and fails.
    EXPECT_EQ(handle.seek(0, 1), K_RESOURCE_OK);
    EXPECT_EQ(handle.read(buffer, 4), K_RESOURCE_OK);
    EXPECT_EQ(std::string(buffer), "oose");
    EXPECT_EQ(handle.read(buffer, 4), K_RESOURCE_READ_ERROR);
    handle.close();
    EXPECT_EQ(handle.file(), nullptr);
}

TEST_F(LookupTest, ALooseFolderNeverOpensAsAFile) {
    fixtures::writeFile(path("loose.txt"), std::string("loose"));
    std::filesystem::create_directories(path("Scenes"));
    // Found as named, and found again ignoring letter case: a folder either way.
    for (const std::string& name : {path("Scenes"), path("scenes")}) {
        // Each way of opening is tried in turn, because a folder that slipped through one of them
        // would hand the caller a file with no contents to read.
        KResourceHandle handle;
        EXPECT_EQ(handle.open(name.c_str()), K_RESOURCE_NOT_FOUND) << name;
        EXPECT_EQ(handle.file(), nullptr) << name;
        EXPECT_EQ(openResourceFile(name.c_str()), nullptr) << name;
        unsigned char* buffer = nullptr;
        std::uint32_t size = 0;
        EXPECT_FALSE(loadResourceFile(name.c_str(), &buffer, &size)) << name;
        // It still answers as the folder it is.
        KResourceFileInfo info;
        ASSERT_TRUE(getResourceFileInfo(name.c_str(), &info)) << name;
        EXPECT_EQ(info.isFolder, 1) << name;
    }
}

TEST_F(LookupTest, ArchivesComeFirstInMountingOrder) {
    // The entry both.txt exists in the zip, in the tar and loose on disk, each with different
    // text, so the loaded text tells which source answered.
    std::string first = write("first.zip", fixtures::makeZip({{"both.txt", "first zip", true, "", false}}));
    std::string second = write("second.tar", fixtures::makeTar({{"both.txt", "second tar"}, {"only.txt", "tar only"}}));
    ASSERT_EQ(addResourceArchive(first.c_str()), K_RESOURCE_OK);
    ASSERT_EQ(addResourceArchive(second.c_str()), K_RESOURCE_OK);

    // A file of the same relative name also lies loose in the working folder.
    std::string cwd = std::filesystem::current_path().string();
    // Archive entries are stored under relative names. Only with the working folder moved here can
    // the same relative name also reach a loose file. The setting belongs to the whole process, so
    // the old folder is kept and put back afterwards.
    std::filesystem::current_path(folder);
    fixtures::writeFile("both.txt", std::string("loose"));
    fixtures::writeFile("loose.txt", std::string("loose only"));
    EXPECT_EQ(load("both.txt"), "first zip");
    EXPECT_EQ(load("only.txt"), "tar only");
    EXPECT_EQ(load("loose.txt"), "loose only");
    KResourceFileInfo info;
    ASSERT_TRUE(getResourceFileInfo("both.txt", &info));
    EXPECT_EQ(info.inArchive, 1);
    ASSERT_TRUE(getResourceFileInfo("loose.txt", &info));
    EXPECT_EQ(info.inArchive, 0);
    std::filesystem::current_path(cwd);

    // The entry only.txt was never written loose, so once the tar is unmounted nothing can answer
    // for it.
    removeResourceArchives();
    EXPECT_EQ(getResourceArchiveCount(), 0);
    EXPECT_EQ(load("only.txt"), "<missing>");
}

TEST_F(LookupTest, DataFolderPrefixIsDroppedForArchives) {
    std::string pack = write("pack.zip", fixtures::makeZip({{"data/game.cfg", "cfg", false, "", false}}));
    ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
    // Slash, backslash and colon are each accepted as the separator after the data folder.
    // Backslashes further along count as slashes too: "\data\game.cfg" after the folder finds the
    // entry "data/game.cfg". Nothing is written loose under these names, so the text "cfg" can
    // only come from the pack.
    std::string dataFolder = getDataFolder();
    EXPECT_EQ(load(dataFolder + "/data/game.cfg"), "cfg");
    EXPECT_EQ(load(dataFolder + "\\data\\game.cfg"), "cfg");
    EXPECT_EQ(load(dataFolder + ":data/game.cfg"), "cfg");
    EXPECT_EQ(load(makeDataPath("data/game.cfg")), "cfg");
    EXPECT_EQ(load("data/game.cfg"), "cfg");
    // Only one separator after the data folder is dropped.
    EXPECT_EQ(load(dataFolder + "//data/game.cfg"), "<missing>");
    // A name longer than any pack can hold is never cut down to match.
    EXPECT_EQ(load("data/game.cfg" + std::string(300, 'x')), "<missing>");
}

TEST_F(LookupTest, LooseFileIsFoundWithOtherLetterCase) {
    std::filesystem::create_directories(path("Data/Sounds"));
    fixtures::writeFile(path("Data/Sounds/Bell.OGG"), std::string("ding"));
    // Every part below the temporary folder differs in case from what was created: data for Data,
    // sounds for Sounds, bell.ogg for Bell.OGG. Matching the last part alone would not be enough
    // on a case-sensitive file system.
    std::string asked = folder + "/data/sounds/bell.ogg";
    EXPECT_EQ(load(asked), "ding");
    KResourceHandle handle;
    EXPECT_EQ(handle.open(asked.c_str()), K_RESOURCE_OK);
    KResourceFileInfo info;
    ASSERT_TRUE(getResourceFileInfo(asked.c_str(), &info));
    EXPECT_EQ(info.size, 4u);
    // Also behind a mounted pack that does not have it.
    ASSERT_EQ(addResourceArchive(write("pack.zip", fixtures::makeZip({})).c_str()), K_RESOURCE_OK);
    EXPECT_EQ(load(asked), "ding");
}

TEST_F(LookupTest, MountingResults) {
    clearLogBuffer();
    // A missing file and a folder give the same result code, so the log line is what names the
    // missing archive. Neither may raise the archive count.
    EXPECT_EQ(addResourceArchive(path("missing.pak").c_str()), K_RESOURCE_BAD_ARCHIVE);
    EXPECT_NE(logText().find("Resource: missing archive '" + path("missing.pak") + "'"), std::string::npos);
    EXPECT_EQ(getResourceArchiveCount(), 0);
    EXPECT_EQ(addResourceArchive(folder.c_str()), K_RESOURCE_BAD_ARCHIVE);  // a folder is no archive
    EXPECT_EQ(getResourceArchiveCount(), 0);

    // Any readable file that is not a zip is a tar, possibly with no entries.
    fixtures::writeFile(path("text.pak"), std::string("just some text"));
    // The 14 bytes of text are shorter than one 512-byte tar header, yet the mount succeeds and is
    // counted. It simply offers no entries, as the failed lookup below shows.
    EXPECT_EQ(addResourceArchive(path("text.pak").c_str()), K_RESOURCE_OK);
    EXPECT_EQ(getResourceArchiveCount(), 1);
    EXPECT_EQ(load("just"), "<missing>");
}

TEST(PackPassword, EnvironmentOverridesTheBuildSetting) {
    setenv("VY_PACK_PASSWORD", "from-env", 1);
    EXPECT_STREQ(getPackPassword(), "from-env");
    // The second call must notice that the variable is gone, so the password may not be remembered
    // from the first call.
    unsetenv("VY_PACK_PASSWORD");
    EXPECT_STRNE(getPackPassword(), "from-env");
}

TEST(ResourceResultCodes, FilesWithoutAStream) {
    KResourceArchiveDirect direct;
    // This archive type has no pack file behind it: opening it by name is refused, and listing it
    // reports success without calling back once.
    EXPECT_EQ(direct.open("anything", 0, nullptr), K_RESOURCE_NOTHING_TO_OPEN);
    int calls = 0;
    EXPECT_TRUE(direct.enumerateEntries(
        "", [](const char*, bool, void* user) { return ++*static_cast<int*>(user) > 0; }, &calls));
    EXPECT_EQ(calls, 0);

    char buffer[4];
    std::int64_t position = 0;
    // With a null stream the tar file answers all three calls with "nothing to open", while the
    // loose file below answers with a read error. Callers that compare codes see the difference.
    KResourceFileTar tar(nullptr, 0, 4);
    EXPECT_EQ(tar.read(buffer, 4), K_RESOURCE_NOTHING_TO_OPEN);
    EXPECT_EQ(tar.seek(0, 0), K_RESOURCE_NOTHING_TO_OPEN);
    EXPECT_EQ(tar.tell(&position), K_RESOURCE_NOTHING_TO_OPEN);
    KResourceFileDirect loose(nullptr);
    EXPECT_EQ(loose.read(buffer, 4), K_RESOURCE_READ_ERROR);
    // Asking for zero bytes succeeds even without a stream, since there is nothing to fail to
    // deliver.
    EXPECT_EQ(loose.read(buffer, 0), K_RESOURCE_OK);
    EXPECT_EQ(loose.seek(0, 0), K_RESOURCE_READ_ERROR);
    EXPECT_EQ(loose.tell(&position), K_RESOURCE_READ_ERROR);
}

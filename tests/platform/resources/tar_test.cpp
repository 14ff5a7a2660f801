/*
 * Builds small tar packs in memory, writes them to the temporary folder and checks what the tar
 * reader makes of them: which headers become entries, how names are matched, and how reads behave
 * at the edges of an entry. Most tests mount the pack and go through the general lookup, while two
 * open KResourceArchiveTar directly to reach its files and its listing. Damaged or unknown members
 * must not cost the good entries around them. Entries of one archive share its stream, so the last
 * test reads them from several threads at once.
 */
#include <cstring>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/resources/KResourceArchiveTar.h"
#include "tests/platform/resources/resource_test_util.h"

using fixtures::TarItem;

using TarArchiveTest = ResourceTest;

TEST_F(TarArchiveTest, AddedArchiveLineCountsEntries) {
    ASSERT_EQ(addResourceArchive(write("one.tar", fixtures::makeTar({{"a.txt", "aaa"}})).c_str()), K_RESOURCE_OK);
    // The newline is part of the searched text, so the singular "entry" has to end the line. The
    // empty pack below must use the plural, "0 entries".
    EXPECT_NE(logText().find("Resource: added archive '" + path("one.tar") + "' with 1 entry\n"), std::string::npos)
        << logText();
    ASSERT_EQ(addResourceArchive(write("none.tar", fixtures::makeTar({})).c_str()), K_RESOURCE_OK);
    EXPECT_NE(logText().find("with 0 entries\n"), std::string::npos) << logText();
    EXPECT_EQ(load("A.TXT"), "aaa");
}

TEST_F(TarArchiveTest, LongNamesPrefixesAndFolders) {
    // The name field of a tar header holds 100 bytes. With 5 + 91 + 4 characters this name fills
    // it completely and leaves no room for a closing zero, so a reader relying on one would run
    // into the next field.
    std::string hundred = "data/" + std::string(91, 'n') + ".txt";  // exactly 100 characters
    // At 5 + 150 + 1 + 60 + 4 = 220 characters this name does not fit the name field and needs a
    // separate long-name header.
    std::string longName = "data/" + std::string(150, 'l') + "/" + std::string(60, 'm') + ".cfg";
    // These 135 characters are too many for the name field alone, but can be split at the last
    // slash into a 125-character prefix and "short.txt". The reader has to join the two again.
    std::string prefixed = "data/" + std::string(120, 'p') + "/short.txt";
    ASSERT_EQ(hundred.size(), 100u);
    // The type characters matter here: '5' is a folder, '0' a regular file, and a zero byte is the
    // older way of marking a regular file.
    std::string pack = write("pack.tar", fixtures::makeTar({
                                             {"data/", "", '5'},
                                             {hundred, "hundred"},
                                             {longName, "long", '0', true},
                                             {prefixed, "prefixed", '0', false, true},
                                             {"data/old.txt", "old", '\0'},
                                         }));
    ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
    EXPECT_EQ(load(hundred), "hundred");
    EXPECT_EQ(load(longName), "long");
    EXPECT_EQ(load(longName.substr(0, 100)), "<missing>");  // the long-name header replaced it
    EXPECT_EQ(load(prefixed), "prefixed");
    EXPECT_EQ(load("data/old.txt"), "old");
    // The folder is an entry of the pack, but loading it must fail. Its details remain available
    // below, also when asked for in capitals.
    EXPECT_EQ(load("data/"), "<missing>");

    KResourceFileInfo info;
    ASSERT_TRUE(getResourceFileInfo("DATA/", &info));
    EXPECT_EQ(info.isFolder, 1);
    EXPECT_EQ(info.inArchive, 1);
    ASSERT_TRUE(getResourceFileInfo(longName.c_str(), &info));
    EXPECT_EQ(info.isFolder, 0);
    EXPECT_EQ(info.size, 4u);
    EXPECT_EQ(info.modificationTime, 1623764730);
}

TEST_F(TarArchiveTest, ReadsAcrossTheEntryEndFailAndKeepTheBuffer) {
    std::string pack = write("pack.tar", fixtures::makeTar({{"a.bin", "0123456789"}, {"b.bin", "BBBBBBBB"}}));
    KResourceArchiveTar archive;
    ASSERT_EQ(archive.open(pack.c_str(), 0, nullptr), K_RESOURCE_OK);
    // The caller owns the file that openFile returns, hence the unique_ptr.
    std::unique_ptr<KResourceFile> file(archive.openFile("a.bin"));
    ASSERT_NE(file, nullptr);
    char buffer[8];
    // The entry holds 10 bytes, so a read of 6 from offset 8 has only "89" to deliver. The
    // question marks show that the other four places stay untouched.
    EXPECT_EQ(file->seek(0, 8), K_RESOURCE_OK);
    std::memset(buffer, '?', sizeof(buffer));
    EXPECT_EQ(file->read(buffer, 6), K_RESOURCE_READ_ERROR);
    EXPECT_EQ(std::string(buffer, 6), "89????");  // nothing of the padding or the next member
    std::int64_t position = 0;
    file->tell(&position);
    // The position moves by the full amount asked for, 8 + 6 = 14, although only two bytes were
    // delivered.
    EXPECT_EQ(position, 14);
    // Origin 2 is the end of the entry, so 10 - 10 lands on its first byte.
    EXPECT_EQ(file->seek(2, -10), K_RESOURCE_OK);
    EXPECT_EQ(file->read(buffer, 3), K_RESOURCE_OK);
    EXPECT_EQ(std::string(buffer, 3), "012");
    // Seeking before the start is accepted, and the read then reports the error. Its range covers
    // offsets -1 and 0: the first place comes out as zero and the entry's first byte, '0', lands
    // in the second, so the data is not shifted to the front of the buffer.
    EXPECT_EQ(file->seek(0, -1), K_RESOURCE_OK);
    EXPECT_EQ(file->read(buffer, 2), K_RESOURCE_READ_ERROR);
    // The literal is split because "\00" would be read as a single octal escape. The explicit
    // length is needed since the text begins with a zero byte.
    EXPECT_EQ(std::string(buffer, 2), std::string("\0"
                                                  "0",
                                                  2));
}

TEST_F(TarArchiveTest, OpenEntryOutlivesUnmounting) {
    ASSERT_EQ(addResourceArchive(write("pack.tar", fixtures::makeTar({{"a.txt", "alive"}})).c_str()), K_RESOURCE_OK);
    KResourceHandle handle;
    ASSERT_EQ(handle.open("a.txt"), K_RESOURCE_OK);
    // Unmounting comes before the first read on purpose: an open entry has to keep alive whatever
    // it reads from, independently of the list of mounted archives.
    removeResourceArchives();
    char buffer[5];
    EXPECT_EQ(handle.read(buffer, 5), K_RESOURCE_OK);
    EXPECT_EQ(std::string(buffer, 5), "alive");
}

TEST_F(TarArchiveTest, DamagedHeadersKeepTheEntriesBefore) {
    // A negative (base-256) size, and a size running past the end of the file.
    fixtures::Bytes negative = fixtures::makeTar({{"a.txt", "aaa"}}, false);
    fixtures::Bytes bad = fixtures::tarHeader("b.txt", 3, '0');
    // The size field of a tar header starts at byte 124.
    bad[124] = 0xFF;
    negative.insert(negative.end(), bad.begin(), bad.end());
    negative.insert(negative.end(), 1024, 0);

    fixtures::Bytes past = fixtures::makeTar({{"a.txt", "aaa"}}, false);
    // This header promises 1 GiB (2 to the power of 30 bytes), but only 600 bytes follow it.
    fixtures::Bytes big = fixtures::tarHeader("b.txt", 1u << 30, '0');
    past.insert(past.end(), big.begin(), big.end());
    past.insert(past.end(), 600, 'x');

    for (const fixtures::Bytes* pack : {&negative, &past}) {
        // Both rounds use the same file name and the same entry a.txt. Without unmounting and
        // clearing the log, the second round could pass on what the first one left behind.
        removeResourceArchives();
        clearLogBuffer();
        std::string file = write("bad.tar", *pack);
        // Damage is reported as a warning, not as a failed mount. The count stays at one because
        // the broken member is not added.
        ASSERT_EQ(addResourceArchive(file.c_str()), K_RESOURCE_OK);
        EXPECT_NE(logText().find("Resource: archive '" + file + "' seems to be invalid, WARNING"), std::string::npos)
            << logText();
        EXPECT_NE(logText().find("with 1 entry"), std::string::npos);
        EXPECT_EQ(load("a.txt"), "aaa");
        EXPECT_EQ(load("b.txt"), "<missing>");
    }
}

TEST_F(TarArchiveTest, ALoneEmptyBlockIsSkippedAndTwoEndTheArchive) {
    // Writers that pad between members leave single zero blocks; two in a row are the end
    // marker, and whatever follows them (a second archive appended) is not part of the pack.
    auto member = [](const std::string& name, const std::string& data) {
        return fixtures::makeTar({{name, data}}, false);
    };
    fixtures::Bytes pack = member("a.txt", "aaa");
    // One block of 512 zero bytes stands between a.txt and b.txt, while the 1024 bytes after b.txt
    // make two blocks in a row. That gives two entries, with c.txt beyond the end.
    pack.insert(pack.end(), 512, 0);
    fixtures::Bytes b = member("b.txt", "bbb");
    pack.insert(pack.end(), b.begin(), b.end());
    pack.insert(pack.end(), 1024, 0);
    fixtures::Bytes c = member("c.txt", "ccc");
    pack.insert(pack.end(), c.begin(), c.end());
    ASSERT_EQ(addResourceArchive(write("gaps.tar", pack).c_str()), K_RESOURCE_OK);
    EXPECT_NE(logText().find("with 2 entries"), std::string::npos) << logText();
    EXPECT_EQ(load("a.txt"), "aaa");
    EXPECT_EQ(load("b.txt"), "bbb");
    EXPECT_EQ(load("c.txt"), "<missing>");
}

TEST_F(TarArchiveTest, UnknownMembersAreSkippedWithALogLine) {
    // The log prints the type as a number: '2' is character 50 and 'x' is 120. The 'x' member also
    // carries 17 bytes of data, which must be stepped over to reach the header of after.txt. Its
    // path record is not applied, so after.txt keeps its own name.
    std::string pack = write(
        "pack.tar", fixtures::makeTar({{"link", "", '2'}, {"pax", "17 path=whatever\n", 'x'}, {"after.txt", "after"}}));
    ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
    EXPECT_NE(logText().find("skips 'link' of type 50"), std::string::npos) << logText();
    EXPECT_NE(logText().find("skips 'pax' of type 120"), std::string::npos) << logText();
    EXPECT_EQ(load("after.txt"), "after");
    EXPECT_EQ(load("pax"), "<missing>");
}

TEST_F(TarArchiveTest, ListingShowsDirectChildren) {
    std::string pack = write("pack.tar", fixtures::makeTar({{"data/", "", '5'},
                                                            {"data/a.txt", "a"},
                                                            {"data/sub/", "", '5'},
                                                            {"data/sub/deep.txt", "d"},
                                                            {"other/b.txt", "b"},
                                                            {"database.txt", "beside the folder"}}));
    KResourceArchiveTar archive;
    ASSERT_EQ(archive.open(pack.c_str(), 0, nullptr), K_RESOURCE_OK);
    std::string seen;
    auto collect = [](const char* name, bool isFolder, void* user) {
        *static_cast<std::string*>(user) += std::string(name) + (isFolder ? "(d) " : " ");
        return true;
    };
    // Names are reported relative to the folder asked for, and a folder keeps its closing slash.
    // The file deep.txt lies one level too far down, and database.txt shares the letters "data"
    // but no slash follows them. The folder may be given in other case, with or without the slash.
    EXPECT_TRUE(archive.enumerateEntries("DATA", collect, &seen));
    EXPECT_EQ(seen, "a.txt sub/(d) ");
    seen.clear();
    // Returning false from the callback ends the listing: "sub/" is never added, and
    // enumerateEntries passes the false on to its caller.
    auto stop = [](const char* name, bool, void* user) {
        *static_cast<std::string*>(user) += name;
        return false;
    };
    EXPECT_FALSE(archive.enumerateEntries("data/", stop, &seen));
    EXPECT_EQ(seen, "a.txt");
}

TEST_F(TarArchiveTest, FirstOfSameNamesWinsAndFilesSkipFolders) {
    std::string pack =
        write("pack.tar",
              fixtures::makeTar({{"dup.txt", "first"}, {"DUP.TXT", "second"}, {"same", "", '5'}, {"Same", "file"}}));
    ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
    EXPECT_EQ(load("Dup.txt"), "first");
    // Names match without regard to case, so "same" and "Same" collide. Loading passes over the
    // folder and finds the file behind it, while the details below come from the first match, the
    // folder.
    EXPECT_EQ(load("same"), "file");
    KResourceFileInfo info;
    ASSERT_TRUE(getResourceFileInfo("SAME", &info));
    EXPECT_EQ(info.isFolder, 1);
}

TEST_F(TarArchiveTest, ThreadsReadingOneArchiveGetTheirOwnData) {
    // Every open entry shares the archive's stream: each read must seek and read as one step.
    std::vector<fixtures::TarItem> items;
    // Each entry is 3000 copies of its own letter, so bytes taken from another entry show up as a
    // wrong letter.
    for (int i = 0; i < 8; i++)
        items.push_back({"f" + std::to_string(i), std::string(3000, static_cast<char>('a' + i))});
    ASSERT_EQ(addResourceArchive(write("pack.tar", fixtures::makeTar(items)).c_str()), K_RESOURCE_OK);
    // The threads only count their failures, and the main thread checks the total after joining
    // them.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 50; round++) {
                // The threads start two entries apart, at 0, 2, 4 and 6, and move on by one each
                // round. Thread 3 in round 5, for example, reads entry (6 + 5) % 8 = 3.
                int index = (t * 2 + round) % 8;
                KResourceHandle handle;
                if (handle.open(("f" + std::to_string(index)).c_str()) != K_RESOURCE_OK) {
                    wrong++;
                    continue;
                }
                char chunk[100];
                // Thirty chunks of 100 bytes cover the whole entry, giving the other threads many
                // chances to move the shared stream between two reads.
                for (int part = 0; part < 30; part++) {
                    if (handle.read(chunk, sizeof(chunk)) != K_RESOURCE_OK ||
                        std::string(chunk, sizeof(chunk)) != std::string(sizeof(chunk), static_cast<char>('a' + index)))
                        wrong++;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

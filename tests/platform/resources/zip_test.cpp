#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/resources/KResourceArchiveZip.h"
#include "platform/resources/KZipCrypto.h"
#include "tests/platform/resources/resource_test_util.h"

using fixtures::ZipItem;

namespace {

std::string sample(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; i++)
        text += static_cast<char>("lantern keeper "[i % 15] + (i / 97) % 3);
    return text;
}

struct ZipCase {
    const char* label;
    bool deflate;
    const char* password;
    bool dataDescriptor;
};

}  // namespace

using ZipArchiveTest = ResourceTest;

TEST_F(ZipArchiveTest, EntriesReadBackStoredDeflatedAndEncrypted) {
    const ZipCase cases[] = {
        {"stored", false, "", false},
        {"deflated", true, "", false},
        {"stored+password", false, "s3cret", false},
        {"deflated+password", true, "s3cret", false},
        {"deflated+password+descriptor", true, "s3cret", true},
    };
    const std::string body = sample(5000);
    for (const ZipCase& c : cases) {
        SCOPED_TRACE(c.label);
        removeResourceArchives();
        std::string pack = write("pack.zip", fixtures::makeZip({
                                                 {"data/a.txt", body, c.deflate, c.password, c.dataDescriptor},
                                                 {"data/empty.txt", "", c.deflate, c.password, c.dataDescriptor},
                                             }));
        ASSERT_EQ(addResourceArchive(pack.c_str(), c.password), K_RESOURCE_OK);
        EXPECT_EQ(load("data/a.txt"), body);
        EXPECT_EQ(load("data/empty.txt"), "");

        KResourceHandle handle;
        ASSERT_EQ(handle.open("data/a.txt"), K_RESOURCE_OK);
        std::string head(10, '?');
        EXPECT_EQ(handle.read(head.data(), 10), K_RESOURCE_OK);
        EXPECT_EQ(head, body.substr(0, 10));
    }
}

TEST_F(ZipArchiveTest, WrongOrMissingPasswordFindsNothing) {
    // Many passwords, so that a wrong one passing the one-byte header check is covered too
    // (the CRC then rejects it).
    std::string body = sample(3000);
    std::string pack = write(
        "pack.zip", fixtures::makeZip({{"a.txt", body, true, "right", false}, {"b.txt", body, false, "right", false}}));
    {
        // The failure is logged (the password never is).
        clearLogBuffer();
        KResourceArchiveZip archive;
        ASSERT_EQ(archive.open(pack.c_str(), 0, "wrong"), K_RESOURCE_OK);
        EXPECT_EQ(archive.openFile("b.txt"), nullptr);
        EXPECT_NE(logText().find("Resource: entry 'b.txt' in archive '" + pack + "' cannot be decrypted, ERROR"),
                  std::string::npos)
            << logText();
        EXPECT_EQ(logText().find("wrong"), std::string::npos) << logText();
    }
    for (int i = 0; i < 300; i++) {
        std::string wrong = "wrong" + std::to_string(i);
        KResourceArchiveZip archive;
        ASSERT_EQ(archive.open(pack.c_str(), 0, wrong.c_str()), K_RESOURCE_OK);
        unsigned char* buffer = nullptr;
        std::uint32_t size = 0;
        ASSERT_FALSE(archive.loadFile("a.txt", &buffer, &size)) << wrong;
        ASSERT_FALSE(archive.loadFile("b.txt", &buffer, &size)) << wrong;
        ASSERT_EQ(archive.openFile("a.txt"), nullptr);
    }
    clearLogBuffer();
    KResourceArchiveZip noPassword;
    ASSERT_EQ(noPassword.open(pack.c_str(), 0, nullptr), K_RESOURCE_OK);
    std::unique_ptr<KResourceFile> file(noPassword.openFile("a.txt"));
    EXPECT_EQ(file, nullptr);
    EXPECT_NE(logText().find("Resource: entry 'a.txt' in archive '" + pack + "' cannot be decrypted, ERROR"),
              std::string::npos)
        << logText();
}

// Deflated and encrypted entries are read with their local header in one piece at the first
// read, and from the remembered data offset later; a local extra field larger than the
// slack for it takes the second way at once. Each read gives the same bytes.
TEST_F(ZipArchiveTest, FirstAndLaterReadsAgreeWhateverTheLocalHeader) {
    const std::string body = sample(9000);
    std::string pack = write("pack.zip", fixtures::makeZip({
                                             {"plain.txt", body, true, "", false, 0},
                                             {"wide.txt", body, true, "", false, 3000},
                                             {"locked.txt", body, true, "pw", false, 3000},
                                             {"stored.txt", body, false, "", false, 3000},
                                         }));
    ASSERT_EQ(addResourceArchive(pack.c_str(), "pw"), K_RESOURCE_OK);
    // A decryption in place must not spoil what later reads take from the scratch, in any
    // order.
    const std::vector<std::vector<const char*>> orders = {
        {"plain.txt", "wide.txt", "locked.txt", "stored.txt"},
        {"locked.txt", "plain.txt", "stored.txt", "wide.txt"},
        {"stored.txt", "locked.txt", "wide.txt", "plain.txt", "locked.txt", "plain.txt"},
    };
    for (const auto& order : orders) {
        for (const char* name : order)
            EXPECT_EQ(load(name), body) << name;
    }
}

// The key stream of the traditional zip encryption, against bytes made by a plain
// byte-at-a-time implementation of the algorithm.
TEST(ZipCryptoTest, KnownKeyStreamAndRoundTrip) {
    const unsigned char expected[40] = {0xD2, 0xBB, 0xB8, 0x80, 0x7A, 0x4C, 0xC6, 0x33, 0x15, 0xE1,
                                        0xE0, 0x2A, 0x19, 0xBB, 0xF4, 0xF1, 0x85, 0x99, 0xB6, 0x0E,
                                        0x3C, 0x47, 0x58, 0xB5, 0x5F, 0x17, 0x9A, 0xBD, 0xC0, 0x89,
                                        0xFB, 0xDA, 0x5E, 0x61, 0x42, 0x99, 0x1E, 0x5F, 0x71, 0xC7};
    const char* text = "The lantern keeper climbs the stair, 1234";
    unsigned char data[40];
    std::memcpy(data, text, sizeof(data));
    KZipCrypto encryptor("harbour");
    // In two calls: the keys carry over from one call to the next.
    encryptor.encrypt(data, 13);
    encryptor.encrypt(data + 13, sizeof(data) - 13);
    EXPECT_EQ(0, std::memcmp(data, expected, sizeof(data)));
    KZipCrypto decryptor("harbour");
    decryptor.decrypt(data, sizeof(data));
    EXPECT_EQ(0, std::memcmp(data, text, sizeof(data)));
}

TEST_F(ZipArchiveTest, NamesMatchIgnoringCaseAndFoldersAreOnlyInformation) {
    std::string pack = write("pack.zip", fixtures::makeZip({{"Data/", "", false, "", false},
                                                            {"Data/Scenes/Harbour.SCN", "scene", true, "", false}}));
    ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
    EXPECT_EQ(load("data/scenes/harbour.scn"), "scene");
    EXPECT_EQ(load("data\\SCENES\\harbour.scn"), "scene");
    EXPECT_EQ(load("data/scenes/harbour.sc"), "<missing>");
    EXPECT_EQ(load("Data/"), "<missing>");  // folders are never loaded

    KResourceFileInfo info;
    ASSERT_TRUE(getResourceFileInfo("data/", &info));
    EXPECT_EQ(info.isFolder, 0);  // zip information reports files
    ASSERT_TRUE(getResourceFileInfo("DATA/scenes/HARBOUR.scn", &info));
    EXPECT_EQ(info.inArchive, 1);
    EXPECT_EQ(info.size, 5u);
    std::tm local{};
    local.tm_year = 121;
    local.tm_mon = 5;
    local.tm_mday = 15;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 30;
    local.tm_isdst = -1;
    EXPECT_EQ(info.modificationTime, static_cast<std::int64_t>(std::mktime(&local)));
}

TEST_F(ZipArchiveTest, NamesAreTakenAsStoredWithOrWithoutTheUtf8Flag) {
    // "Ünïcode.txt" marked as UTF-8, and "Über.txt" written by an old tool in the DOS code page
    // (0x9A), unmarked: each is found by its bytes as they stand, never converted.
    fixtures::ZipItem marked{"Ünïcode.txt", "utf-8", true, "", false};
    marked.utf8Name = true;
    std::string pack =
        write("pack.zip", fixtures::makeZip({marked, {std::string("\x9A") + "ber.txt", "dos", false, "", false}}));
    ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
    EXPECT_EQ(load("ÜnïCODE.TXT"), "utf-8");
    EXPECT_EQ(load(std::string("\x9A") + "ber.txt"), "dos");
    EXPECT_EQ(load("Über.txt"), "<missing>");
}

TEST_F(ZipArchiveTest, EmptyArchiveMountsAndFindsNothing) {
    std::string pack = write("empty.zip", fixtures::makeZip({}));
    ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
    EXPECT_EQ(getResourceArchiveCount(), 1);
    EXPECT_EQ(load("a.txt"), "<missing>");
}

TEST_F(ZipArchiveTest, FileReadsOutsideTheEntryAreZeroFilledFailures) {
    std::string pack = write("pack.zip", fixtures::makeZip({{"a.bin", "0123456789", true, "", false}}));
    KResourceArchiveZip archive;
    ASSERT_EQ(archive.open(pack.c_str(), 0, nullptr), K_RESOURCE_OK);
    std::unique_ptr<KResourceFile> file(archive.openFile("a.bin"));
    ASSERT_NE(file, nullptr);
    char buffer[8];
    std::int64_t position = -1;

    EXPECT_EQ(file->seek(2, -4), K_RESOURCE_OK);
    EXPECT_EQ(file->tell(&position), K_RESOURCE_OK);
    EXPECT_EQ(position, 6);
    EXPECT_EQ(file->read(buffer, 4), K_RESOURCE_OK);
    EXPECT_EQ(std::string(buffer, 4), "6789");

    // Across the end: the bytes there, zeros after them, and a failure, never a success.
    EXPECT_EQ(file->seek(0, 8), K_RESOURCE_OK);
    std::memset(buffer, '?', sizeof(buffer));
    EXPECT_EQ(file->read(buffer, 4), K_RESOURCE_READ_ERROR);
    EXPECT_EQ(std::string(buffer, 4), std::string("89\0\0", 4));
    file->tell(&position);
    EXPECT_EQ(position, 12);
    // At the end: zeros, failure; a zero-length read there is no failure.
    std::memset(buffer, '?', sizeof(buffer));
    EXPECT_EQ(file->read(buffer, 2), K_RESOURCE_READ_ERROR);
    EXPECT_EQ(std::string(buffer, 2), std::string("\0\0", 2));
    EXPECT_EQ(file->read(buffer, 0), K_RESOURCE_OK);

    // Before the start: zeros up to the start, then the data.
    EXPECT_EQ(file->seek(0, -2), K_RESOURCE_OK);
    std::memset(buffer, '?', sizeof(buffer));
    EXPECT_EQ(file->read(buffer, 4), K_RESOURCE_READ_ERROR);
    EXPECT_EQ(std::string(buffer, 4), std::string("\0\0"
                                                  "01",
                                                  4));
    EXPECT_EQ(file->seek(1, 1), K_RESOURCE_OK);
    EXPECT_EQ(file->read(buffer, 1), K_RESOURCE_OK);
    EXPECT_EQ(buffer[0], '3');
}

TEST_F(ZipArchiveTest, DamagedPacksFailWithoutReadingOutside) {
    std::string body = sample(4000);
    fixtures::Bytes good = fixtures::makeZip({{"a.txt", body, true, "", false}, {"b.txt", "bee", false, "", false}});
    auto directoryOffset = [&](const fixtures::Bytes& zip) {
        size_t end = zip.size() - 22;
        return static_cast<size_t>(zip[end + 16] | zip[end + 17] << 8 | zip[end + 18] << 16 | zip[end + 19] << 24);
    };

    // A huge uncompressed size in the directory is refused before anything is allocated.
    fixtures::Bytes huge = good;
    size_t central = directoryOffset(huge);
    huge[central + 24] = 0xFF;
    huge[central + 25] = 0xFF;
    huge[central + 26] = 0xFF;
    huge[central + 27] = 0x7F;
    ASSERT_EQ(addResourceArchive(write("huge.zip", huge).c_str()), K_RESOURCE_OK);
    EXPECT_EQ(load("a.txt"), "<missing>");
    EXPECT_NE(logText().find("Resource: damaged entry 'a.txt' in archive '"), std::string::npos) << logText();
    EXPECT_EQ(load("b.txt"), "bee");
    removeResourceArchives();

    // Damaged compressed data: the CRC or inflate catches it, and says so.
    fixtures::Bytes corrupt = good;
    corrupt[30 + 5 + 10] ^= 0x55;
    ASSERT_EQ(addResourceArchive(write("corrupt.zip", corrupt).c_str()), K_RESOURCE_OK);
    clearLogBuffer();
    EXPECT_EQ(load("a.txt"), "<missing>");
    EXPECT_NE(logText().find("Resource: damaged entry 'a.txt' in archive '"), std::string::npos) << logText();
    removeResourceArchives();

    // A stored entry whose sizes disagree.
    fixtures::Bytes sizes = good;
    central = directoryOffset(sizes);
    size_t second = central + 46 + 5;  // the second directory record
    sizes[second + 24] = 200;
    ASSERT_EQ(addResourceArchive(write("sizes.zip", sizes).c_str()), K_RESOURCE_OK);
    EXPECT_EQ(load("b.txt"), "<missing>");
    removeResourceArchives();

    // Cut short: not a zip any more (accepted as a tar with no entries) and nothing found.
    fixtures::Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    ASSERT_EQ(addResourceArchive(write("cut.zip", cut).c_str()), K_RESOURCE_OK);
    EXPECT_EQ(load("a.txt"), "<missing>");
}

// Every entry read is checked against its CRC-32, whatever way it is stored: one whose bytes
// are not those its CRC names is refused like a missing file, and the log names the pack and
// the entry. The entries beside it read on.
TEST_F(ZipArchiveTest, AnEntryWhoseBytesDisagreeWithItsCrcIsRefused) {
    const ZipCase cases[] = {
        {"stored", false, "", false},
        {"deflated", true, "", false},
        {"stored+password", false, "s3cret", false},
        {"deflated+password", true, "s3cret", false},
    };
    const std::string body = sample(6000);
    for (const ZipCase& c : cases) {
        for (const bool damageData : {false, true}) {
            if (damageData && c.deflate)
                continue;  // damaged deflated data is caught by the inflater as often as by the CRC
            SCOPED_TRACE(std::string(c.label) + (damageData ? ", a byte of the data changed" : ", the CRC changed"));
            removeResourceArchives();
            fixtures::Bytes zip = fixtures::makeZip({{"data/a.txt", body, c.deflate, c.password, false},
                                                     {"data/b.txt", "bee", c.deflate, c.password, false}});
            const size_t nameLength = std::strlen("data/a.txt");
            if (damageData) {
                // The middle of the stored bytes (after the 12-byte header of an encrypted entry).
                zip[30 + nameLength + (c.password[0] ? 12 : 0) + body.size() / 2] ^= 0x20;
            } else {
                // The CRC's low byte, in the local header and in the directory (the high byte is
                // an encrypted entry's password check, left alone).
                const size_t end = zip.size() - 22;
                const size_t central =
                    size_t(zip[end + 16] | zip[end + 17] << 8 | zip[end + 18] << 16 | zip[end + 19] << 24);
                zip[14] ^= 0x01;
                zip[central + 16] ^= 0x01;
            }
            const std::string pack = write("crc.zip", zip);
            ASSERT_EQ(addResourceArchive(pack.c_str(), c.password), K_RESOURCE_OK);
            clearLogBuffer();
            EXPECT_EQ(load("data/a.txt"), "<missing>");
            EXPECT_NE(logText().find("Resource: damaged entry 'data/a.txt' in archive '" + pack + "', ERROR"),
                      std::string::npos)
                << logText();
            KResourceHandle handle;
            EXPECT_EQ(handle.open("data/a.txt"), K_RESOURCE_NOT_FOUND);
            EXPECT_EQ(load("data/b.txt"), "bee");
        }
    }
}

// Damage anywhere in an entry's records, not only in its bytes, refuses that entry alone, and
// the log names the pack and the entry: a player whose pack was damaged on the way finds the
// cause in the log, whatever the damage hit.
TEST_F(ZipArchiveTest, AnEntryWhoseRecordsAreDamagedIsRefusedAndNamed) {
    const std::string body = sample(6000);
    const size_t nameLength = std::strlen("data/a.txt");
    auto word = [](const fixtures::Bytes& zip, size_t at) {
        return size_t(zip[at] | zip[at + 1] << 8 | zip[at + 2] << 16 | zip[at + 3] << 24);
    };
    auto directory = [&](const fixtures::Bytes& zip) { return word(zip, zip.size() - 22 + 16); };
    const struct {
        const char* label;
        void (*damage)(fixtures::Bytes& zip, size_t central, size_t secondLocal);
    } damages[] = {
        {"the local header's signature", [](fixtures::Bytes& zip, size_t, size_t) { zip[1] ^= 0xFF; }},
        {"the local header's name length", [](fixtures::Bytes& zip, size_t, size_t) { zip[26] += 3; }},
        {"the local header's extra length",
         [](fixtures::Bytes& zip, size_t, size_t) {
             zip[28] = 0xFF;
             zip[29] = 0x7F;
         }},
        {"the directory's compressed size",
         [](fixtures::Bytes& zip, size_t central, size_t) { zip[central + 20] ^= 0x10; }},
        {"the directory's uncompressed size",
         [](fixtures::Bytes& zip, size_t central, size_t) { zip[central + 24] ^= 0x10; }},
        {"the directory's offset of the local header",
         [](fixtures::Bytes& zip, size_t central, size_t secondLocal) {
             for (int i = 0; i < 4; i++)
                 zip[central + 42 + i] = static_cast<unsigned char>(secondLocal >> (8 * i));
         }},
        {"4 KB of noise over the local header and the data",
         [](fixtures::Bytes& zip, size_t, size_t secondLocal) {
             for (size_t i = 10; i < std::min<size_t>(10 + 4096, secondLocal); i++)
                 zip[i] = static_cast<unsigned char>(i * 131 + 7);
         }},
    };
    for (const bool deflate : {false, true}) {
        for (const auto& d : damages) {
            SCOPED_TRACE(std::string(deflate ? "deflated, " : "stored, ") + d.label);
            removeResourceArchives();
            fixtures::Bytes zip = fixtures::makeZip(
                {{"data/a.txt", body, deflate, "", false}, {"data/b.txt", "bee", deflate, "", false}});
            const size_t central = directory(zip);
            const size_t secondLocal = word(zip, central + 46 + nameLength + 42);
            d.damage(zip, central, secondLocal);
            const std::string pack = write("records.zip", zip);
            ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
            clearLogBuffer();
            EXPECT_EQ(load("data/a.txt"), "<missing>");
            EXPECT_NE(logText().find("Resource: damaged entry 'data/a.txt' in archive '" + pack + "', ERROR"),
                      std::string::npos)
                << logText();
            EXPECT_EQ(load("data/b.txt"), "bee");
        }
    }
}

TEST_F(ZipArchiveTest, FirstOfSameNamesWins) {
    std::string pack =
        write("pack.zip",
              fixtures::makeZip({{"Dup.txt", "first", false, "", false}, {"dup.TXT", "second", true, "", false}}));
    ASSERT_EQ(addResourceArchive(pack.c_str()), K_RESOURCE_OK);
    EXPECT_EQ(load("DUP.txt"), "first");
}

/*
 * Turns a zip or tar file into a list of entries and streams the data of one entry at a time. open
 * tells the formats apart by the first 512 bytes, then openZip or openTar walks the whole
 * directory, checks that the sizes fit the file and records where each entry's data starts. read
 * uses those records to seek and pass the data on in pieces, so open must have succeeded first.
 * All entry data comes through m_file, whose position is shared, so each reading method seeks
 * before it reads; the minizip handle serves the directory.
 */
#include "tools/pack/PackReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include <minizip/unzip.h>
#include <zlib.h>

#include "platform/resources/KZipCrypto.h"

namespace {

// The tar unit: a header fills one block, and member data is padded to whole blocks.
constexpr std::size_t BLOCK = 512;
// The largest piece handed to a sink, and the size of the working buffers.
constexpr std::size_t CHUNK = 65536;
// Deflate cannot shrink data more than about 1032:1; an entry claiming more is damaged.
constexpr std::uint64_t MAX_DEFLATE_RATIO = 1032;
// Longest name record (GNU long name, PAX header) read into memory.
constexpr std::uint64_t MAX_NAME_RECORD = 1u << 20;

std::string shown(const std::string& name) {
    return "'" + printableName(name) + "'";
}

bool readAt(FILE* file, std::uint64_t offset, void* buffer, std::size_t size) {
    // An offset above LLONG_MAX would turn negative in the cast to off_t. A short read counts as
    // failure too, so the buffer is full whenever this returns true.
    if (offset > static_cast<std::uint64_t>(LLONG_MAX) || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    return std::fread(buffer, 1, size, file) == size;
}

// A tar header's checksum: the sum of its bytes with the checksum field read as blanks
// (unsigned, or signed as some old tars wrote it).
bool tarChecksumMatches(const unsigned char* block) {
    std::uint64_t stored = 0;
    int digits = 0;
    // The checksum field covers bytes 148 to 155.
    int i = 148;
    while (i < 156 && block[i] == ' ')
        i++;
    for (; i < 156 && block[i] >= '0' && block[i] <= '7'; i++, digits++)
        stored = stored * 8 + static_cast<std::uint64_t>(block[i] - '0');
    // A block of zeros has no digits here and so does not match; callers test for it with allZero.
    if (digits == 0)
        return false;
    std::int64_t unsignedSum = 0;
    // The two sums differ only when some byte is 0x80 or above: 0xE9 adds 233 to one and -23 to
    // the other.
    std::int64_t signedSum = 0;
    for (std::size_t k = 0; k < BLOCK; k++) {
        unsigned char b = (k >= 148 && k < 156) ? ' ' : block[k];
        unsignedSum += b;
        signedSum += static_cast<signed char>(b);
    }
    return static_cast<std::int64_t>(stored) == unsignedSum || static_cast<std::int64_t>(stored) == signedSum;
}

// A numeric header field: octal digits (leading blanks, ended by a blank or zero byte), or
// base-256 when the first byte has its top bit set. False when it is neither.
bool tarNumber(const unsigned char* field, std::size_t width, std::uint64_t& value) {
    value = 0;
    if (field[0] & 0x80) {
        if (field[0] & 0x40)
            return false;  // negative
        // The mask drops the base-256 marker and the sign bit; the remaining bytes follow with the
        // highest first, so a field ending in 01 00 with zeros before it gives 256.
        value = field[0] & 0x3F;
        for (std::size_t i = 1; i < width; i++) {
            // Tested before the shift, so that no high bits are lost unnoticed.
            if (value > (UINT64_MAX >> 8))
                return false;
            value = (value << 8) | field[i];
        }
        return true;
    }
    std::size_t i = 0;
    while (i < width && field[i] == ' ')
        i++;
    // "0000644" gives 6*64 + 4*8 + 4 = 420. A field of blanks or zero bytes has no digits and
    // reads as 0.
    for (; i < width && field[i] >= '0' && field[i] <= '7'; i++) {
        if (value > (UINT64_MAX >> 3))
            return false;
        value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    }
    // After the digits only blanks and zero bytes may follow, so "12x" or "189" is refused rather
    // than read in part.
    for (; i < width; i++)
        if (field[i] != ' ' && field[i] != 0)
            return false;
    return true;
}

std::string tarText(const unsigned char* field, std::size_t width) {
    std::size_t n = 0;
    // A text that fills its field has no zero byte at the end, so the width must bound the scan.
    while (n < width && field[n])
        n++;
    return std::string(reinterpret_cast<const char*>(field), n);
}

bool allZero(const unsigned char* data, std::size_t size) {
    return std::all_of(data, data + size, [](unsigned char b) { return b == 0; });
}

// The records of a PAX extended header ("LENGTH KEY=VALUE\n"); false when malformed.
bool parsePax(const std::string& text, std::string* path, bool& hasPath, std::uint64_t& size, bool& hasSize) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == 0 && allZero(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at))
            break;  // padding after the last record
        // LENGTH counts the whole record with its own digits, the blank and the newline: "12
        // path=a.b\n" is 2 + 1 + 8 + 1 = 12 bytes.
        std::size_t length = 0;
        std::size_t i = at;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
            length = length * 10 + static_cast<std::size_t>(text[i] - '0');
            // Checked after each digit, so a long run of digits cannot overflow length.
            if (length > text.size())
                return false;
        }
        // The shortest record is "5 a=\n", hence 5. The length is compared with what is left
        // before the last byte is looked at. That byte being a newline also proves the record
        // reaches past the blank, since only digits and the blank come before; the subtraction
        // below therefore cannot wrap.
        if (i == at || i >= text.size() || text[i] != ' ' || length < 5 || length > text.size() - at ||
            text[at + length - 1] != '\n')
            return false;
        std::string record = text.substr(i + 1, at + length - 1 - (i + 1));
        // Splits at the first '=', so a value may hold more of them.
        std::size_t equals = record.find('=');
        if (equals == std::string::npos || equals == 0)
            return false;
        std::string key = record.substr(0, equals);
        std::string value = record.substr(equals + 1);
        if (key == "path") {
            *path = value;
            hasPath = true;
        } else if (key == "size") {
            // Nineteen digits fit in 64 unsigned bits, so std::stoull below cannot throw.
            if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != std::string::npos)
                return false;
            size = std::stoull(value);
            hasSize = true;
        }
        at += length;
    }
    return true;
}

}  // namespace

std::string printableName(const std::string& name) {
    std::string out;
    // The character is unsigned so that UTF-8 bytes from 0x80 up are not taken for control
    // characters and pass unchanged.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            out += escaped;
        } else if (c == '\\') {
            // Doubling the backslash keeps a name that really holds the text \x0a distinct from
            // one with a newline, which is printed as \x0a.
            out += "\\\\";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// open stores its handles in members even when it fails later, so closing is left to this one
// place.
PackReader::~PackReader() {
    if (m_zip)
        unzClose(static_cast<unzFile>(m_zip));
    if (m_file)
        std::fclose(m_file);
}

bool PackReader::open(const std::string& path, std::string& error) {
    m_path = path;
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) {
        error = "cannot open " + shown(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    // Opening a folder for reading can succeed on POSIX systems, so the type is checked on the
    // opened file itself.
    if (::fstat(fileno(m_file), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "cannot open " + shown(path) + ": " + (S_ISDIR(status.st_mode) ? "it is a folder" : "not a file");
        return false;
    }
    m_fileLength = static_cast<std::uint64_t>(status.st_size);
    if (m_fileLength == 0) {
        error = shown(path) + " is empty, not a zip or tar pack";
        return false;
    }
    unsigned char head[BLOCK] = {};
    std::size_t headSize = std::fread(head, 1, BLOCK, m_file);
    // The tar test comes first because the zip library searches for its end record from the back
    // of the file, and a tar that holds a zip could be taken for one. A first block of zeros is
    // the end mark of a tar with no members.
    if (headSize == BLOCK && (tarChecksumMatches(head) || allZero(head, BLOCK)))
        return openTar(head, headSize, error);
    // The library opens the path a second time with its own handle, so its seeks do not move
    // m_file.
    m_zip = unzOpen64(path.c_str());
    if (m_zip) {
        m_isZip = true;
        return openZip(error);
    }
    // The zip library refuses a zip with nothing in it (only the end record), which any zip
    // tool makes of an empty folder.
    if (isEmptyZip()) {
        m_isZip = true;
        return true;
    }
    error = shown(path) + " is not a zip or tar pack";
    return false;
}

bool PackReader::isEmptyZip() {
    // The end record takes 22 bytes and its comment at most 65535, so it can start only within
    // this tail.
    const std::uint64_t tail = std::min<std::uint64_t>(m_fileLength, 22 + 65535);
    if (tail < 22)
        return false;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(tail));
    if (!readAt(m_file, m_fileLength - tail, bytes.data(), bytes.size()))
        return false;
    // Walks backwards from the last place with room for 22 bytes. The decrement inside the test
    // lets the loop visit 0 as well: a file of exactly 22 bytes starts at 1 and looks at 0.
    for (std::size_t at = bytes.size() - 22 + 1; at-- > 0;) {
        const unsigned char* end = bytes.data() + at;
        if (std::memcmp(end, "PK\x05\x06", 4) != 0)
            continue;
        // Zip numbers are stored lowest byte first, so the bytes 02 01 give 258.
        auto field = [end](int offset, int width) {
            std::uint32_t value = 0;
            for (int i = width - 1; i >= 0; i--)
                value = value << 8 | end[offset + i];
            return value;
        };
        // The comment must reach exactly to the end of the file.
        if (field(20, 2) != bytes.size() - at - 22)
            continue;
        // The entry count on this disk, the total count and the directory's size must all be zero;
        // otherwise the library refused the file for another reason.
        return field(8, 2) == 0 && field(10, 2) == 0 && field(12, 4) == 0;
    }
    return false;
}

bool PackReader::openZip(std::string& error) {
    unzFile zip = static_cast<unzFile>(m_zip);
    const std::string damaged = shown(m_path) + " is damaged";
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        error = damaged;
        return false;
    }
    // An empty zip (only the end record) is a pack with nothing in it.
    if (global.number_entry == 0)
        return true;
    // The result is carried from one round to the next, so the stated number of entries is checked
    // against the list both during the loop and after it.
    int result = unzGoToFirstFile(zip);
    for (std::uint64_t n = 0; n < global.number_entry; n++) {
        if (result != UNZ_OK) {
            error = damaged + " (its directory ends early)";
            return false;
        }
        unz_file_info64 info{};
        // The first call only learns the name's length; the second fetches the name into a buffer
        // of that size plus a final zero.
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            error = damaged;
            return false;
        }
        std::string name(info.size_filename, '\0');
        std::vector<char> buffer(info.size_filename + 1, 0);
        if (unzGetCurrentFileInfo64(zip, &info, buffer.data(), static_cast<uLong>(buffer.size()), nullptr, 0, nullptr,
                                    0) != UNZ_OK) {
            error = damaged;
            return false;
        }
        // Assigned by length, so a zero byte inside the name is kept and safeRelativeName can
        // refuse it.
        name.assign(buffer.data(), info.size_filename);
        PackEntry entry;
        entry.name = name;
        // A folder is known only by the slash at the end of its name.
        entry.isFolder = !name.empty() && name.back() == '/';
        entry.size = info.uncompressed_size;
        entry.storedSize = info.compressed_size;
        entry.method = static_cast<std::uint32_t>(info.compression_method);
        entry.encrypted = (info.flag & 1) != 0;
        entry.crc = static_cast<std::uint32_t>(info.crc);
        // Streamed entries (sizes after the data) check the time's high byte instead of the CRC's.
        entry.checkByte = (info.flag & 8) ? static_cast<std::uint8_t>((info.dosDate >> 8) & 0xFF)
                                          : static_cast<std::uint8_t>(entry.crc >> 24);
        // Opening the entry raw reads only its local header: where its data starts.
        int method = 0;
        int level = 0;
        if (unzOpenCurrentFile3(zip, &method, &level, 1, nullptr) != UNZ_OK) {
            error = damaged + " (entry " + shown(name) + ")";
            return false;
        }
        entry.dataOffset = unzGetCurrentFileZStreamPos64(zip);
        unzCloseCurrentFile(zip);

        // Written as a subtraction after the first test, because adding offset and stored size
        // could overflow with made-up sizes.
        bool plausible = entry.dataOffset <= m_fileLength && entry.storedSize <= m_fileLength - entry.dataOffset;
        std::uint64_t payload = entry.storedSize;
        if (plausible && entry.encrypted) {
            // The stored size of an encrypted entry includes the encryption header, which is taken
            // off only when it fits, so payload cannot wrap below zero.
            plausible = payload >= static_cast<std::uint64_t>(KZipCrypto::HEADER_SIZE);
            payload -= plausible ? KZipCrypto::HEADER_SIZE : 0;
        }
        // Stored data must match its size exactly. Deflated data of 100 bytes may claim at most
        // 100 * 1032 + 1024 = 104224. Other methods are not judged here, so such a pack can still
        // be listed; readZip refuses them.
        if (plausible && entry.method == 0)
            plausible = payload == entry.size;
        else if (plausible && entry.method == Z_DEFLATED)
            plausible = entry.size <= payload * MAX_DEFLATE_RATIO + 1024;
        if (!plausible) {
            error = damaged + " (the sizes of " + shown(name) + " do not fit)";
            return false;
        }
        m_entries.push_back(entry);
        result = unzGoToNextFile(zip);
    }
    if (result != UNZ_END_OF_LIST_OF_FILE) {
        error = damaged + " (its directory holds more entries than it says)";
        return false;
    }
    // No two entries may share data: a pack whose directory points many entries at the same
    // data would otherwise inflate it again and again.
    std::vector<const PackEntry*> byOffset;
    // Entries without data may share an offset. The pointers stay valid because m_entries no
    // longer grows.
    for (const PackEntry& entry : m_entries)
        if (entry.storedSize > 0)
            byOffset.push_back(&entry);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const PackEntry* a, const PackEntry* b) { return a->dataOffset < b->dataOffset; });
    for (std::size_t i = 1; i < byOffset.size(); i++) {
        // In order of offset it is enough to compare neighbours: if any two entries overlap, some
        // neighbouring pair does too. Data at 100 with 50 stored bytes requires the next to start
        // at 150 or later. The sum cannot overflow, as each entry was shown to fit in the file.
        if (byOffset[i]->dataOffset < byOffset[i - 1]->dataOffset + byOffset[i - 1]->storedSize) {
            error = damaged + " (entries " + shown(byOffset[i - 1]->name) + " and " + shown(byOffset[i]->name) +
                    " overlap)";
            return false;
        }
    }
    return true;
}

bool PackReader::openTar(const unsigned char* head, std::size_t, std::string& error) {
    const std::string damaged = shown(m_path) + " is damaged";
    // Long names and PAX values come in records of their own ahead of the member they describe, so
    // they are held here until that member's header arrives.
    std::string longName;
    bool haveLongName = false;
    std::string paxPath;
    bool havePaxPath = false;
    std::uint64_t paxSize = 0;
    bool havePaxSize = false;
    unsigned char header[BLOCK];
    // open has already read the first header, so the loop reads from the file only for offsets
    // above 0.
    std::memcpy(header, head, BLOCK);
    std::uint64_t offset = 0;
    for (;;) {
        if (offset > 0) {
            if (offset >= m_fileLength)
                break;  // no end blocks: the pack ends after its last member
            if (m_fileLength - offset < BLOCK || !readAt(m_file, offset, header, BLOCK)) {
                error = damaged + " (cut inside a header)";
                return false;
            }
        }
        if (allZero(header, BLOCK))
            break;
        if (!tarChecksumMatches(header)) {
            error = damaged + " (a header's checksum is wrong)";
            return false;
        }
        std::uint64_t size = 0;
        if (!tarNumber(header + 124, 12, size)) {
            error = damaged + " (a header's size field is not a number)";
            return false;
        }
        const unsigned char type = header[156];
        // A PAX size belongs to the member, not to another name or PAX record standing between
        // them; those keep their own size, or the walk would lose its place.
        if (havePaxSize && type != 'x' && type != 'g' && type != 'L' && type != 'K')
            size = paxSize;
        const std::uint64_t dataOffset = offset + BLOCK;
        // The header was read whole, so dataOffset is at most the file's length and the
        // subtraction cannot wrap.
        if (size > m_fileLength - dataOffset) {
            error = damaged + " (a member claims more data than the pack holds)";
            return false;
        }
        std::string ustarName = tarText(header, 100);
        // The six bytes compared include the zero after "ustar". GNU headers have a blank there
        // and use the bytes from 345 on for other things, so no prefix is taken from them. A
        // prefix "a/b" and a name "c.txt" join to "a/b/c.txt".
        if (std::memcmp(header + 257, "ustar", 6) == 0 && header[345])
            ustarName = tarText(header + 345, 155) + "/" + ustarName;

        const bool nameRecord = type == 'L' || type == 'x';
        if (nameRecord || type == 'g' || type == 'K') {
            if (nameRecord) {
                // Checked before the text is allocated, since a large pack could hold a record far
                // too big for memory.
                if (size > MAX_NAME_RECORD) {
                    error = damaged + " (a name record is too large)";
                    return false;
                }
                std::string text(static_cast<std::size_t>(size), '\0');
                if (size && !readAt(m_file, dataOffset, text.data(), text.size())) {
                    error = damaged;
                    return false;
                }
                if (type == 'L') {
                    // Cuts at the closing zero byte; without one, find gives npos and the whole
                    // record is the name.
                    longName = text.substr(0, text.find('\0'));
                    haveLongName = true;
                } else if (!parsePax(text, &paxPath, havePaxPath, paxSize, havePaxSize)) {
                    error = damaged + " (a PAX header is malformed)";
                    return false;
                }
            }
            // 'g' (global PAX records) and 'K' (a long link target) name no member.
        } else {
            // A PAX path wins over a GNU long name, and both win over the header's own field,
            // which may hold only a shortened name.
            std::string name = havePaxPath ? paxPath : haveLongName ? longName : ustarName;
            // A zero type byte marks a plain file in old tars, and '7' is a contiguous file, read
            // like a plain one.
            const bool file = type == '0' || type == 0 || type == '7';
            // Old tars have no folder type and mark a folder by a slash at the end of a file's
            // name.
            if (type == '5' || (file && !name.empty() && name.back() == '/')) {
                PackEntry entry;
                entry.name = name;
                entry.isFolder = true;
                m_entries.push_back(entry);
            } else if (file) {
                PackEntry entry;
                entry.name = name;
                entry.size = size;
                entry.storedSize = size;
                entry.dataOffset = dataOffset;
                m_entries.push_back(entry);
            } else {
                const char* what = type == '1'   ? "a hard link"
                                   : type == '2' ? "a symbolic link"
                                   : type == 'S' ? "a sparse file"
                                                 : "not a file or folder";
                m_skipped.push_back("skipping " + shown(name) + ": " + what);
            }
            // Cleared after skipped members too; otherwise the next member would inherit the name
            // or size of this one.
            haveLongName = false;
            havePaxPath = false;
            havePaxSize = false;
        }
        // Rounds the data up to whole blocks: 0 stays 0, 512 stays 512, and 513 becomes 1024.
        offset = dataOffset + (size + BLOCK - 1) / BLOCK * BLOCK;
    }
    return true;
}

bool PackReader::read(std::size_t index, const std::string& password, const Sink& sink, std::string& error) {
    if (index >= m_entries.size())
        return false;
    const PackEntry& entry = m_entries[index];
    // A folder succeeds without the sink being called.
    if (entry.isFolder)
        return true;
    return m_zip ? readZip(entry, password, sink, error) : readTar(entry, sink, error);
}

bool PackReader::readTar(const PackEntry& entry, const Sink& sink, std::string& error) {
    std::vector<unsigned char> buffer(CHUNK);
    std::uint64_t done = 0;
    if (fseeko(m_file, static_cast<off_t>(entry.dataOffset), SEEK_SET) != 0) {
        error = "cannot read " + shown(entry.name) + ": " + std::strerror(errno);
        return false;
    }
    while (done < entry.size) {
        // An entry of 70000 bytes comes as 65536 and then 4464. An empty entry never calls the
        // sink.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, entry.size - done));
        if (std::fread(buffer.data(), 1, want, m_file) != want) {
            error = "cannot read " + shown(entry.name) + " from " + shown(m_path) + ": damaged pack";
            return false;
        }
        // When the sink stops the reading, error is left alone; the caller has to remember why its
        // sink refused.
        if (!sink(buffer.data(), want))
            return false;
        done += want;
    }
    return true;
}

bool PackReader::readZip(const PackEntry& entry, const std::string& password, const Sink& sink, std::string& error) {
    const std::string cannot = "cannot read " + shown(entry.name) + " from " + shown(m_path) + ": ";
    if (entry.method != 0 && entry.method != Z_DEFLATED) {
        error = cannot + "compression method " + std::to_string(entry.method) + " is not one the engine reads";
        return false;
    }
    if (fseeko(m_file, static_cast<off_t>(entry.dataOffset), SEEK_SET) != 0) {
        error = cannot + std::strerror(errno);
        return false;
    }
    // Counts the stored bytes still to read, encryption header included until it has been taken
    // off below.
    std::uint64_t rawLeft = entry.storedSize;
    std::unique_ptr<KZipCrypto> crypto;
    if (entry.encrypted) {
        if (password.empty()) {
            error = cannot + "it is encrypted: give the password (--password or VY_PACK_PASSWORD)";
            return false;
        }
        unsigned char header[KZipCrypto::HEADER_SIZE];
        if (std::fread(header, 1, sizeof(header), m_file) != sizeof(header)) {
            error = cannot + "damaged pack";
            return false;
        }
        rawLeft -= sizeof(header);
        // The header must be decrypted before any data, because the cipher's keys advance with
        // each byte. The same object then has to see every piece in order.
        crypto = std::make_unique<KZipCrypto>(password.c_str());
        // Only one byte is compared, so about one wrong password in 256 passes. That is why the
        // later message for encrypted entries names both causes.
        if (!crypto->decryptHeader(header, entry.checkByte)) {
            error = cannot + "wrong password";
            return false;
        }
    }
    z_stream stream{};
    const bool deflated = entry.method == Z_DEFLATED;
    // Negative window bits select raw deflate: zip entries carry no zlib header or trailer.
    if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        error = cannot + "out of memory";
        return false;
    }
    // Ends the inflater on every return path. For a stored entry the pointer is null, and
    // unique_ptr does not call its deleter then.
    std::unique_ptr<z_stream, void (*)(z_stream*)> streamGuard(deflated ? &stream : nullptr,
                                                               [](z_stream* s) { inflateEnd(s); });
    std::vector<unsigned char> in(CHUNK);
    std::vector<unsigned char> out(CHUNK);
    std::uint64_t produced = 0;
    uLong crc = crc32(0L, nullptr, 0);
    // Stored data has no end mark, so it counts as ended from the start and the final test rests
    // on size and CRC.
    bool ended = !deflated;
    const std::string damage = cannot + (entry.encrypted ? "wrong password or damaged pack" : "damaged pack");
    auto deliver = [&](const unsigned char* data, std::size_t size) {
        // Counted before the data is passed on, so a piece that would exceed the entry's stated
        // size never reaches the sink.
        produced += size;
        if (produced > entry.size)
            return false;
        crc = crc32(crc, data, static_cast<uInt>(size));
        return sink(data, size);
    };
    while (rawLeft > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, rawLeft));
        if (std::fread(in.data(), 1, want, m_file) != want) {
            error = damage;
            return false;
        }
        rawLeft -= want;
        if (crypto)
            crypto->decrypt(in.data(), want);
        if (!deflated) {
            if (!deliver(in.data(), want)) {
                // Two things make deliver fail: too much data, which is damage, and a sink that
                // stopped, for which the message is left empty.
                error = produced > entry.size ? damage : std::string();
                return false;
            }
            continue;
        }
        if (ended) {
            error = damage;  // data after the end of the deflated stream
            return false;
        }
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(want);
        // Until the piece is used up and zlib holds no more output for it.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            int status = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible with the present buffers, so it
            // is not treated as damage.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                error = damage;
                return false;
            }
            std::size_t size = out.size() - stream.avail_out;
            if (size && !deliver(out.data(), size)) {
                error = produced > entry.size ? damage : std::string();
                return false;
            }
            ended = status == Z_STREAM_END;
            // No output and no progress means zlib needs the next piece; without this exit the
            // loop could repeat the same call forever.
            if (status == Z_BUF_ERROR && size == 0)
                break;
        } while (!ended && (stream.avail_in > 0 || stream.avail_out == 0));
        // Bytes left over in the same piece after the stream's end; a further piece is caught at
        // the top of the loop.
        if (ended && stream.avail_in > 0) {
            error = damage;
            return false;
        }
    }
    // Catches a stream cut short, a wrong length and a wrong CRC. The sink has received all the
    // data by now, so a caller must not keep it before this method returns true.
    if (!ended || produced != entry.size || static_cast<std::uint32_t>(crc) != entry.crc) {
        error = damage;
        return false;
    }
    return true;
}

/*
 * Turns atlas description text into lookup tables and uses them to choose between an atlas entry
 * and a plain file for a picture name. VyAtlasList reads the list of atlas names, makes a VyAtlas
 * for each line and keeps those whose description gives at least one page. Each description is
 * parsed line by line, and the page textures are requested from the manager only after the last
 * line, when the page count and formats are final. Entry names are interned, so lookups compare
 * pointers.
 */
#include "source/core/services/VyAtlas.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system/KSystem.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextLineReader.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyTexture.h"

namespace {

constexpr const char* PAGE_FORMAT_NAMES[ATLAS_PAGE_FORMAT_COUNT] = {"dds", "pvr", "png", "pkm", "tga", "jpg", "bid"};
// Page file names number pages with two digits and more: far more pages than any atlas has
// are a damaged count, not a reason to allocate without bound.
constexpr int MAX_ATLAS_PAGES = 999;

// The integers of a comma-separated list into out (missing ones stay 0).
void readIntegers(const std::string& text, int* out, int count) {
    size_t start = 0;
    // A start equal to the size is still valid for substr: after "3," the second number is read
    // from an empty piece.
    for (int i = 0; i < count && start <= text.size(); ++i) {
        size_t comma = text.find(',', start);
        out[i] = textToInt(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start).c_str());
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

}  // namespace

const char* atlasPageExtension(int format) {
    return format >= 0 && format < ATLAS_PAGE_FORMAT_COUNT ? PAGE_FORMAT_NAMES[format] : PAGE_FORMAT_NAMES[0];
}

// ---- One atlas -------------------------------------------------------------------------------

VyAtlas::VyAtlas(VyResourceManager* owner, const char* atlasName) : manager(owner) {
    name = internString(atlasName ? atlasName : "");
}

VyAtlas::~VyAtlas() {
    entries.deleteAll();
    pages.removeAll();
    delete[] pageFormats;
    delete[] m_pendingFormats;
}

bool VyAtlas::readDescription() {
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "data/atlas/%s.map", name);
    VyFileData file;
    if (!file.load(path))
        return false;
    parseDescription(reinterpret_cast<const char*>(file.data));
    file.release();
    return pageCount >= 1;
}

void VyAtlas::parseDescription(const char* text) {
    VyTextLineReader reader;
    reader.setText(text);
    while (reader.readLine())
        parseLine(reader.line());
    // Formats still pending here mean that no "pages" line with a positive count came after them.
    if (m_pendingFormats) {
        logMessage("Atlas %s: \"format\" line for an atlas without pages, ignored", name);
        delete[] m_pendingFormats;
        m_pendingFormats = nullptr;
    }
    findPages();
}

void VyAtlas::parseLine(const char* line) {
    const char* equals = std::strchr(line, '=');
    if (!equals)
        return;
    const std::string key(line, size_t(equals - line));
    const char* value = equals + 1;
    if (key == "pages") {
        int count = textToInt(value);
        if (count > MAX_ATLAS_PAGES) {
            logMessage("Atlas %s: %d pages is more than %d, the atlas is not used", name, count, MAX_ATLAS_PAGES);
            count = 0;
        }
        // A count of zero or less leaves no format array, so findPages requests nothing and
        // readDescription returns false.
        pageCount = count;
        delete[] pageFormats;
        pageFormats = nullptr;
        if (count > 0) {
            // Zero-filled, and code 0 is "dds": pages that no "format" line covers use that
            // extension.
            pageFormats = new int[size_t(count)]();
            // A "format" line met before the page count is applied now that the pages exist.
            if (m_pendingFormats) {
                // parseFormats writes into pageFormats up to pageCount, so both must be set before
                // this call.
                parseFormats(m_pendingFormats);
                delete[] m_pendingFormats;
                m_pendingFormats = nullptr;
            }
        }
    } else if (key == "scale") {
        scale = textToFloat(value);
    } else if (key == "format") {
        if (!pageFormats) {
            // The formats belong to pages not counted yet: kept until the "pages" line.
            logMessage("Atlas %s: \"format\" line before the \"pages\" line, applied when the pages are known", name);
            // A later early "format" line replaces the one kept before.
            delete[] m_pendingFormats;
            const size_t length = std::strlen(value);
            m_pendingFormats = new char[length + 1];
            std::memcpy(m_pendingFormats, value, length + 1);
            return;
        }
        parseFormats(value);
    } else {
        // Any other key is taken as a picture name, exactly as written up to the equals sign,
        // spaces included.
        parseEntry(key.c_str(), value);
    }
}

// Assigns formats by position. With three pages, "png,xyz" gives codes 2, 0, 0: the unknown second
// name is logged and leaves its page as it was, the third page is not reached. Names beyond the
// page count are ignored.
void VyAtlas::parseFormats(const char* value) {
    const std::string list(value);
    size_t start = 0;
    for (int page = 0; page < pageCount && start <= list.size(); ++page) {
        size_t comma = list.find(',', start);
        const std::string token = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int format = -1;
        for (int i = 0; i < ATLAS_PAGE_FORMAT_COUNT; ++i)
            if (token == PAGE_FORMAT_NAMES[i])
                format = i;
        if (format < 0)
            logMessage("Atlas %s: unknown page format \"%s\" for page %d, \"dds\" assumed", name, token.c_str(),
                       page + 1);
        else
            pageFormats[page] = format;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

// The value is five numbers, then optionally a colon and four margins. "10,20,30,40,1:2,3,4,5" is
// a 30 by 40 rectangle at (10, 20) on page 1, with an untrimmed size of 30 + 2 + 4 = 36 by 40 + 3
// + 5 = 48.
void VyAtlas::parseEntry(const char* key, const char* value) {
    std::string text(value);
    std::string trims;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        trims = text.substr(colon + 1);
        text.resize(colon);
    }
    int place[5] = {};    // x, y, kept width, kept height, page
    int margins[4] = {};  // left, top, right, bottom
    readIntegers(text, place, 5);
    if (colon != std::string::npos)
        readIntegers(trims, margins, 4);
    // The untrimmed size is the kept size plus the margins: numbers that do not add up to a
    // size a picture can have make an entry that could never be drawn.
    const std::int64_t width = std::int64_t(place[2]) + margins[0] + margins[2];
    const std::int64_t height = std::int64_t(place[3]) + margins[1] + margins[3];
    // The sums are made in 64 bits, so they cannot overflow before this check, and the casts to
    // int below keep their value.
    if (width < INT32_MIN || width > INT32_MAX || height < INT32_MIN || height > INT32_MAX) {
        logMessage("Atlas %s: entry %s has sizes out of range, ignored", name, key);
        return;
    }
    auto* entry = new VyAtlasTextureInfo;
    entry->name = internString(key);
    entry->x = place[0];
    entry->y = place[1];
    entry->page = place[4];
    entry->left = margins[0];
    entry->top = margins[1];
    entry->right = margins[2];
    entry->bottom = margins[3];
    entry->width = int(width);
    entry->height = int(height);
    entry->atlas = this;
    // Duplicate names are all kept; findEntry returns the earliest.
    entries.append(entry);
}

void VyAtlas::findPages() {
    // Emptied first, so that parsing another description does not leave old pages in front of the
    // new ones.
    pages.removeAll();
    if (!manager)
        return;
    for (int i = 1; i <= pageCount; ++i) {
        char path[260];
        // Page numbers are padded to two digits: page 3 of an atlas "a" with format code 2 is
        // "data/atlas/a_03.png".
        std::snprintf(path, sizeof path, "data/atlas/%s_%.2d.%s", name, i, atlasPageExtension(pageFormats[i - 1]));
        // One append for each page keeps page n at index n - 1, where getPage looks.
        pages.append(manager->getTexture(path));
    }
}

VyTexture* VyAtlas::getPage(int pageNumber) const {
    // An entry line with fewer than five numbers keeps page 0, which gives null here.
    return pageNumber >= 1 && pageNumber <= pages.count() ? pages[pageNumber - 1] : nullptr;
}

VyAtlasTextureInfo* VyAtlas::findEntry(const char* entryName) const {
    // Entry names were interned by parseEntry, so a name without an interned string cannot match
    // and the list need not be searched.
    EInternedString interned = findInternedString(entryName);
    if (!interned)
        return nullptr;
    for (VyAtlasTextureInfo* entry : entries)
        if (entry->name == interned)
            return entry;
    return nullptr;
}

// ---- The engine's atlas list -----------------------------------------------------------------

VyAtlasList::~VyAtlasList() {
    clear();
}

void VyAtlasList::clear() {
    m_atlases.deleteAll();
}

// The reload must come last: atlas textures look up their entries again, and before loadAtlasMaps
// the list is empty.
void VyAtlasList::followPackSwitch() {
    m_manager->unloadTextures();
    clear();
    loadAtlasMaps();
    m_manager->reloadTextures();
}

// Appends without emptying the list, so a repeated call needs clear first, as in followPackSwitch,
// or the atlases are listed twice.
void VyAtlasList::loadAtlasMaps() {
    if (m_manager)
        atlasConfiguration = m_manager->getConfiguration("data/atlas/atlas.cfg", true);
    VyFileData map;
    if (!map.load("data/atlas/atlas_map.cfg"))
        return;
    VyTextLineReader reader;
    reader.setText(reinterpret_cast<const char*>(map.data));
    map.release();
    while (reader.readLine()) {
        auto* atlas = new VyAtlas(m_manager, reader.line());
        // The list owns the atlases it takes; one that fails is deleted at once and the remaining
        // lines are still read.
        if (atlas->readDescription())
            m_atlases.append(atlas);
        else
            delete atlas;
    }
}

VyAtlasTextureInfo* VyAtlasList::findAtlasTextureInfo(const char* name) const {
    if (!name)
        return nullptr;
    for (VyAtlas* atlas : m_atlases)
        if (VyAtlasTextureInfo* entry = atlas->findEntry(name))
            return entry;
    return nullptr;
}

VyTexture* VyAtlasList::getTexture(const char* name, bool atlasAllowed) {
    // The entry found here only decides the route: the manager is given the name, not the entry.
    if (atlasAllowed && atlasUse && !(plainTextures && plainTextures->findValue(name)) && findAtlasTextureInfo(name))
        return m_manager->getAtlasTexture(name);
    return m_manager->getTexture(name, true);
}

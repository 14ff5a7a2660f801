/*
 * Turns the text description of a texture atlas into pages and named regions, and works out each
 * region's texture coordinates on its page. Atlas::readFile fetches the text through a replaceable
 * read hook and hands it with its folder to Atlas::parse, where a Parser walks the lines and fills
 * the new atlas's own vectors. On an error the half-filled atlas is thrown away and the reason
 * names the line reached. The two hooks are shared by the whole program and are consulted during
 * loading, so they have to be set before an atlas is read.
 */
#include "compat/skeleton/Atlas.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace skeleton {

namespace {

// The default read hook. The buffer comes from malloc and passes to the caller, who must release
// it with free. On failure the result is null and `length` is not written.
char* readPlainFile(const char* path, int* length) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    std::string bytes;
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Stops a huge file while it is still being read. The bound is four times the one for
        // atlases, because readWholeFile is not tied to them; Atlas::readFile applies its tighter
        // limit afterwards.
        if (bytes.size() + got > Atlas::kMaxFileSize * 4) {
            std::fclose(file);
            return nullptr;
        }
        bytes.append(chunk, got);
    }
    std::fclose(file);
    // The extra byte holds a closing zero, and it also means an empty file asks for one byte, not
    // none.
    char* buffer = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!buffer)
        return nullptr;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = 0;
    *length = static_cast<int>(bytes.size());
    return buffer;
}

// A replacement must return memory from malloc, because readWholeFile releases the buffer with
// free.
ReadFileHook gReadFile = readPlainFile;
// While this is null, pages are parsed without a picture being made.
PageTextureHook gPageTexture = nullptr;

// Returns a narrower view of the same characters and copies nothing. Removing '\r' is what makes
// files with CRLF line ends work, since lines are cut at '\n' only.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// One "key: a, b" line split into its key and its comma-separated values.
struct Entry {
    // Both members are views into the atlas text and hold only as long as that text does.
    std::string_view key;
    std::vector<std::string_view> values;
};

// "xy: 2, 4" gives the key "xy" and the values "2" and "4". A colon with nothing after it gives
// one empty value. When there is no colon the entry keeps its former contents, so the result must
// be checked first.
bool splitEntry(std::string_view line, Entry& entry) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    entry.key = trim(line.substr(0, colon));
    entry.values.clear();
    std::string_view rest = line.substr(colon + 1);
    // No line has more than four values; a fifth keeps the rest, so the count is wrong.
    while (entry.values.size() < 4) {
        size_t comma = rest.find(',');
        entry.values.push_back(trim(rest.substr(0, comma)));
        if (comma == std::string_view::npos)
            return true;
        rest.remove_prefix(comma + 1);
    }
    // "1,2,3,4,5,6" ends up as five values, the last being "5,6", and fails the count checks that
    // follow.
    entry.values.push_back(trim(rest));
    return true;
}

// "size" is both a page key and a region key; the parser's state decides which meaning applies.
bool isPageKey(std::string_view key) {
    return key == "size" || key == "format" || key == "filter" || key == "repeat";
}

// Inside the regions, a line whose key is not listed here is taken as a region's name, so a name
// may contain a colon.
bool isRegionKey(std::string_view key) {
    return key == "rotate" || key == "xy" || key == "size" || key == "orig" || key == "offset" || key == "index" ||
           key == "split" || key == "pad";
}

// Reads the text once from start to end. It keeps references to the folder and the two vectors,
// which must outlive it, and it works on the last page and the last region in them.
class Parser {
public:
    Parser(std::string_view text, const std::string& folder, std::vector<std::unique_ptr<AtlasPage>>& pages,
           std::vector<AtlasRegion>& regions)
        : text_(text), folder_(folder), pages_(pages), regions_(regions) {}

    bool run(std::string& error) {
        // A page starts with its name, then come its header entries, then its regions. A blank
        // line ends the page, and the next line with text names a new one.
        enum class State { BetweenPages, PageHeader, Regions } state = State::BetweenPages;
        bool regionOpen = false;
        Entry entry;
        std::string_view line;
        while (nextLine(line)) {
            // Names are handed on as C strings, which a NUL byte would cut short.
            if (line.find('\0') != std::string_view::npos)
                return fail(error, "NUL byte");
            std::string_view t = trim(line);
            if (t.empty()) {
                // The region is closed before the state changes, because its coordinates are
                // computed only at that point.
                closeRegion(regionOpen);
                if (state == State::PageHeader && !finishPageHeader(error))
                    return false;
                state = State::BetweenPages;
                continue;
            }
            if (state == State::BetweenPages) {
                if (pages_.size() >= Atlas::kMaxPages)
                    return fail(error, "too many pages");
                // Each page has its own allocation, so the pointers that regions keep to it stay
                // valid when the vector grows.
                pages_.push_back(std::make_unique<AtlasPage>());
                pages_.back()->name = std::string(t);
                sawSize_ = false;
                state = State::PageHeader;
                continue;
            }
            bool isEntry = splitEntry(t, entry);
            if (state == State::PageHeader) {
                if (isEntry && isPageKey(entry.key)) {
                    if (!readPageEntry(entry, error))
                        return false;
                    continue;
                }
                // The first line that is no page entry ends the header. It is not used up by that:
                // it goes on below as the name of the first region.
                if (!finishPageHeader(error))
                    return false;
                state = State::Regions;
            } else if (regionOpen && isEntry && isRegionKey(entry.key)) {
                if (!readRegionEntry(entry, error))
                    return false;
                continue;
            }
            // A region's name.
            closeRegion(regionOpen);
            if (regions_.size() >= Atlas::kMaxRegions)
                return fail(error, "too many regions");
            // Entries that follow go to this region until the next name, a blank line or the end
            // of the text.
            regions_.emplace_back();
            regions_.back().name = std::string(t);
            regions_.back().page = pages_.back().get();
            sawOrig_ = false;
            regionOpen = true;
        }
        // Text that stops without a blank line still needs its last region and a still open header
        // finished.
        closeRegion(regionOpen);
        if (state == State::PageHeader && !finishPageHeader(error))
            return false;
        return true;
    }

private:
    // The number is that of the last line read. A fault found when a header is finished therefore
    // points at the line that ended the header, not at the page's name.
    bool fail(std::string& error, const char* what) {
        error = std::string(what) + " at line " + std::to_string(lineNumber_);
        return false;
    }

    bool nextLine(std::string_view& line) {
        if (pos_ >= text_.size())
            return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(pos_, end - pos_);
        // For a last line without '\n' this lands past the end, which stops the next call. A final
        // '\n' does not produce an extra empty line.
        pos_ = end + 1;
        ++lineNumber_;
        return true;
    }

    static bool toInt(std::string_view s, int& out) {
        // from_chars accepts a minus sign but no plus sign, so the plus is removed first.
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        // The whole value has to be used up, so "12px" is refused, as is an empty value.
        return ec == std::errc() && end == s.data() + s.size() && out >= -Atlas::kMaxCoordinate &&
               out <= Atlas::kMaxCoordinate;
    }

    // On failure `out` may be partly filled. Callers pass a local array and copy from it only on
    // success, so a page or region does not take over half a pair.
    bool ints(const Entry& entry, size_t count, int* out, std::string& error) {
        if (entry.values.size() != count)
            return fail(error, "wrong number of values");
        for (size_t i = 0; i < count; ++i)
            if (!toInt(entry.values[i], out[i]))
                return fail(error, "bad number");
        return true;
    }

    // `out` is written only when the name is known; the spelling must match exactly, including
    // case.
    static bool toFilter(std::string_view s, AtlasFilter& out) {
        static const std::pair<const char*, AtlasFilter> kNames[] = {
            {"Nearest", AtlasFilter::Nearest},
            {"Linear", AtlasFilter::Linear},
            {"MipMap", AtlasFilter::MipMap},
            {"MipMapNearestNearest", AtlasFilter::MipMapNearestNearest},
            {"MipMapLinearNearest", AtlasFilter::MipMapLinearNearest},
            {"MipMapNearestLinear", AtlasFilter::MipMapNearestLinear},
            {"MipMapLinearLinear", AtlasFilter::MipMapLinearLinear}};
        for (const auto& [name, value] : kNames)
            if (s == name)
                return out = value, true;
        return false;
    }

    bool readPageEntry(const Entry& entry, std::string& error) {
        AtlasPage& page = *pages_.back();
        if (entry.key == "size") {
            int size[2];
            if (!ints(entry, 2, size, error))
                return false;
            // Zero has to be refused here because closeRegion divides by both sides.
            if (size[0] <= 0 || size[1] <= 0)
                return fail(error, "page size not positive");
            page.width = size[0];
            page.height = size[1];
            sawSize_ = true;
        } else if (entry.key == "format") {
            static const std::pair<const char*, AtlasFormat> kNames[] = {
                {"Alpha", AtlasFormat::Alpha},
                {"Intensity", AtlasFormat::Intensity},
                {"LuminanceAlpha", AtlasFormat::LuminanceAlpha},
                {"RGB565", AtlasFormat::RGB565},
                {"RGBA4444", AtlasFormat::RGBA4444},
                {"RGB888", AtlasFormat::RGB888},
                {"RGBA8888", AtlasFormat::RGBA8888}};
            if (entry.values.size() != 1)
                return fail(error, "wrong number of values");
            bool known = false;
            for (const auto& [name, value] : kNames)
                if (entry.values[0] == name)
                    page.format = value, known = true;
            if (!known)
                return fail(error, "unknown page format");
        } else if (entry.key == "filter") {
            // The count is tested first, so the two values are read only when both exist.
            if (entry.values.size() != 2 || !toFilter(entry.values[0], page.minFilter) ||
                !toFilter(entry.values[1], page.magFilter))
                return fail(error, "bad page filter");
        } else {  // repeat
            if (entry.values.size() != 1)
                return fail(error, "wrong number of values");
            std::string_view r = entry.values[0];
            if (r != "none" && r != "x" && r != "y" && r != "xy")
                return fail(error, "bad page repeat");
            // "x" repeats across and clamps down, "y" does the reverse, and "none" clamps both
            // ways.
            page.uWrap = r == "x" || r == "xy" ? AtlasWrap::Repeat : AtlasWrap::ClampToEdge;
            page.vWrap = r == "y" || r == "xy" ? AtlasWrap::Repeat : AtlasWrap::ClampToEdge;
        }
        return true;
    }

    // The header is complete: regions are measured against the page's size, and the page's
    // picture is made.
    bool finishPageHeader(std::string& error) {
        // Without a size there is nothing to divide region positions by, so the page is refused
        // before any region is read.
        if (!sawSize_)
            return fail(error, "page without a size line");
        AtlasPage& page = *pages_.back();
        // Called after the last header entry, so the hook sees the page's final format, filters
        // and wraps. The path, for example "assets/hero.png" for the folder "assets", is a
        // temporary that the hook must copy if it needs it later.
        if (gPageTexture) {
            std::string path = folder_.empty() ? page.name : folder_ + "/" + page.name;
            gPageTexture(page, path.c_str());
        }
        return true;
    }

    // Fills the last region; its entries may come in any order because the coordinates wait for
    // closeRegion. An entry given twice overwrites the earlier one.
    bool readRegionEntry(const Entry& entry, std::string& error) {
        AtlasRegion& region = regions_.back();
        int v[4];
        if (entry.key == "rotate") {
            if (entry.values.size() != 1)
                return fail(error, "wrong number of values");
            if (entry.values[0] == "true")
                region.rotate = true;
            else if (entry.values[0] == "false")
                region.rotate = false;
            else
                return fail(error, "bad rotate value");
        } else if (entry.key == "xy") {
            if (!ints(entry, 2, v, error))
                return false;
            region.x = v[0], region.y = v[1];
        } else if (entry.key == "size") {
            if (!ints(entry, 2, v, error))
                return false;
            // An empty region is allowed; only negative sides are refused.
            if (v[0] < 0 || v[1] < 0)
                return fail(error, "negative region size");
            region.width = v[0], region.height = v[1];
        } else if (entry.key == "orig") {
            if (!ints(entry, 2, v, error))
                return false;
            region.originalWidth = v[0], region.originalHeight = v[1];
            // Remembered so that closeRegion does not overwrite these sizes with the packed ones.
            sawOrig_ = true;
        } else if (entry.key == "offset") {
            if (!ints(entry, 2, v, error))
                return false;
            region.offsetX = v[0], region.offsetY = v[1];
        } else if (entry.key == "index") {
            if (!ints(entry, 1, v, error))
                return false;
            region.index = v[0];
        } else {  // split and pad: nine-patch edges, checked and not kept
            // The four numbers still have to be valid, so a malformed line fails the whole atlas
            // even though its values are unused.
            if (!ints(entry, 4, v, error))
                return false;
        }
        return true;
    }

    // Clears the caller's flag, so a second call for the same region does nothing.
    void closeRegion(bool& open) {
        if (!open)
            return;
        open = false;
        AtlasRegion& region = regions_.back();
        // A region without an "orig" line counts as untrimmed, with its original size equal to its
        // packed size.
        if (!sawOrig_)
            region.originalWidth = region.width, region.originalHeight = region.height;
        const float pw = static_cast<float>(region.page->width);
        const float ph = static_cast<float>(region.page->height);
        // A rotated region lies on its side: its height runs across the page, its width down.
        const int across = region.rotate ? region.height : region.width;
        const int down = region.rotate ? region.width : region.height;
        // On a 100 x 200 page, a rotated region at 10, 20 with width 30 and height 40 runs 40
        // across and 30 down: u is 0.1, u2 is 0.5, v is 0.1 and v2 is 0.25.
        region.u = static_cast<float>(region.x) / pw;
        region.v = static_cast<float>(region.y) / ph;
        region.u2 = static_cast<float>(region.x + across) / pw;
        region.v2 = static_cast<float>(region.y + down) / ph;
    }

    std::string_view text_;
    const std::string& folder_;
    std::vector<std::unique_ptr<AtlasPage>>& pages_;
    std::vector<AtlasRegion>& regions_;
    size_t pos_ = 0;
    // Raised as each line is taken, so the first line is number 1.
    int lineNumber_ = 0;
    // Starts again with each page, so one page's size line does not serve the next.
    bool sawSize_ = false;
    bool sawOrig_ = false;
};

}  // namespace

// Null puts the default reader back, so gReadFile can be called without a check.
void setReadFileHook(ReadFileHook hook) {
    gReadFile = hook ? hook : readPlainFile;
}
void setPageTextureHook(PageTextureHook hook) {
    gPageTexture = hook;
}

// The buffer from the hook is released on every path that received one. On failure `out` keeps its
// former contents.
bool readWholeFile(const std::string& path, std::string& out) {
    int length = 0;
    char* data = gReadFile(path.c_str(), &length);
    if (!data)
        return false;
    if (length < 0) {
        std::free(data);
        return false;
    }
    // Copying by length keeps zero bytes in the middle of a file, which the parser can then detect
    // and refuse.
    out.assign(data, static_cast<size_t>(length));
    std::free(data);
    return true;
}

std::unique_ptr<Atlas> Atlas::readFile(const std::string& path, std::string* error) {
    std::string text;
    if (!readWholeFile(path, text)) {
        if (error)
            *error = "Unable to read atlas file: " + path;
        return nullptr;
    }
    if (text.size() > kMaxFileSize) {
        if (error)
            *error = "Atlas file too large: " + path;
        return nullptr;
    }
    // Either kind of slash ends the folder part: "assets/hero.atlas" gives "assets". A bare file
    // name gives an empty folder, and page names are then used as they stand.
    size_t slash = path.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    return parse(text, folder, error);
}

// The parser's views into `text` end with this call; the names were copied into the pages and
// regions, so the atlas does not depend on the text afterwards. `error` may be null.
std::unique_ptr<Atlas> Atlas::parse(std::string_view text, const std::string& folder, std::string* error) {
    std::unique_ptr<Atlas> atlas(new Atlas());
    std::string reason;
    Parser parser(text, folder, atlas->pages_, atlas->regions_);
    if (!parser.run(reason)) {
        if (error)
            *error = "Error reading atlas: " + reason;
        return nullptr;
    }
    return atlas;
}

// Searches in file order, so the first of several regions with the same name is returned. The
// pointer leads into the atlas and must not outlive it.
const AtlasRegion* Atlas::findRegion(std::string_view name) const {
    for (const AtlasRegion& region : regions_)
        if (region.name == name)
            return &region;
    return nullptr;
}

}  // namespace skeleton

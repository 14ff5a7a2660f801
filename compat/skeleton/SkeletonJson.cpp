// Our skeletal-animation runtime: the JSON skeleton reader.
#include "compat/skeleton/SkeletonJson.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "compat/skeleton/Atlas.h"
#include "compat/skeleton/Timelines.h"

namespace skeleton {

namespace {

using Json = nlohmann::json;

// A refusal with its reason; caught at the top of the reader.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Ends the whole reading by throwing: nothing in Reader catches it, so it unwinds to
// readSkeletonData, which stores the text in error_. The [[noreturn]] matters to callers such as
// parseColor, which leaves `digit` unset on the branch that ends here.
[[noreturn]] void fail(const std::string& why) {
    throw ParseError(why);
}

// Whether the text nests arrays and objects deeper than `limit` (strings skipped), checked
// before parsing so that no recursion in the parser or in the tree goes deep.
bool nestsDeeperThan(std::string_view text, int limit) {
    // Counts the brackets open at the current character. For "[[1]]" the second '[' makes it 2, so
    // a limit of 1 is exceeded and a limit of 2 is not.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the character after it, so an escaped quote does not end the
            // string and brackets later in the text are not miscounted. If the backslash is the
            // last character, `i` passes the end and the loop stops.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            // Stray closers can take the depth below zero. This scan does not judge syntax;
            // malformed text is left for Json::parse to refuse.
            --depth;
        }
    }
    return false;
}

// Looks a key up without throwing: null means that the key is absent or that `object` is not an
// object at all. The pointer leads into the parsed tree, so it lasts as long as that tree. A JSON
// null is returned as a value, and callers decide whether it counts as missing.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The gate for numbers read from the file: the scalar and list getters and the curve reader come
// through here. Checking the magnitude on the double comes first because the callers then narrow
// it to float or int. `what` only names the key in the message.
double numberValue(const Json& value, const char* what) {
    if (!value.is_number())
        fail(std::string("'") + what + "' is not a number");
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > SkeletonJson::kMaxMagnitude)
        fail(std::string("'") + what + "' is out of range");
    return number;
}

// A missing key and an explicit null both give the fallback, while a value of another type is
// refused, not replaced. The fallback is returned as it stands, so callers that multiply by the
// scale afterwards scale the fallback too.
float getFloat(const Json& object, const char* key, float fallback) {
    const Json* value = member(object, key);
    return value && !value->is_null() ? static_cast<float>(numberValue(*value, key)) : fallback;
}

int getInt(const Json& object, const char* key, int fallback) {
    const Json* value = member(object, key);
    if (!value || value->is_null())
        return fallback;
    // Read as a double, so 3 and 3.0 both give 3 while 3.5 is refused. The cast below is defined
    // only as long as kMaxMagnitude lies within the range of int; keep that in mind when raising
    // the limit.
    const double number = numberValue(*value, key);
    if (number != std::floor(number))
        fail(std::string("'") + key + "' is not a whole number");
    return static_cast<int>(number);
}

// Accepts only JSON true and false; 0, 1 or "true" in quotes is refused. Missing and null give the
// fallback, as in the other scalar getters.
bool getBool(const Json& object, const char* key, bool fallback) {
    const Json* value = member(object, key);
    if (!value || value->is_null())
        return fallback;
    if (!value->is_boolean())
        fail(std::string("'") + key + "' is not true or false");
    return value->get<bool>();
}

// Returns an empty text when the key is missing and no fallback is passed. Callers that need a
// name test for empty afterwards, so an absent name and an empty one are refused alike.
std::string getString(const Json& object, const char* key, const std::string& fallback = {}) {
    const Json* value = member(object, key);
    if (!value || value->is_null())
        return fallback;
    if (!value->is_string())
        fail(std::string("'") + key + "' is not a text");
    return value->get<std::string>();
}

// Hands back the same reference it was given, so a check can stand inside an expression, as in
// readAnimation. It makes no copy; the result lives as long as the tree node passed in.
const Json& requireObject(const Json& value, const std::string& what) {
    if (!value.is_object())
        fail(what + " is not an object");
    return value;
}

const Json& requireArray(const Json& value, const std::string& what) {
    if (!value.is_array())
        fail(what + " is not a list");
    return value;
}

// "RRGGBBAA" in hexadecimal.
Color parseColor(const std::string& text) {
    // The length is checked first because the loops below index eight characters without testing
    // the bounds again.
    if (text.size() != 8)
        fail("bad color: " + text);
    float channels[4];
    // Each channel is two hex digits, high digit first, mapped from 0..255 to 0..1. For "FF8000FF"
    // the second pair gives 8 * 16 + 0 = 128, then 128 / 255, about 0.502; the result is {1,
    // 0.502, 0, 1}.
    for (int i = 0; i < 4; ++i) {
        int value = 0;
        for (int j = 0; j < 2; ++j) {
            const char c = text[static_cast<std::size_t>(i * 2 + j)];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                fail("bad color: " + text);
            value = value * 16 + digit;
        }
        channels[i] = static_cast<float>(value) / 255.0f;
    }
    return {channels[0], channels[1], channels[2], channels[3]};
}

// A missing or null color gives the fallback, which is a default-constructed Color unless the
// caller passes another. A text that is present but malformed is refused by parseColor and does
// not fall back.
Color getColor(const Json& object, const char* key, Color fallback = {}) {
    const Json* value = member(object, key);
    if (!value || value->is_null())
        return fallback;
    if (!value->is_string())
        fail(std::string("'") + key + "' is not a text");
    return parseColor(value->get<std::string>());
}

// Reads a list of numbers, each multiplied by `scale`; pass 1 where the numbers are not lengths. A
// missing key gives an empty list, but unlike in the scalar getters an explicit null is refused,
// since it is not a list.
std::vector<float> getFloats(const Json& object, const char* key, float scale, std::size_t limit) {
    std::vector<float> out;
    const Json* value = member(object, key);
    if (!value)
        return out;
    requireArray(*value, std::string("'") + key + "'");
    // The limit is tested before reserve, so an overlong list is refused before memory is taken
    // for its copy.
    if (value->size() > limit)
        fail(std::string("'") + key + "' is too long");
    out.reserve(value->size());
    for (const Json& item : *value)
        out.push_back(static_cast<float>(numberValue(item, key)) * scale);
    return out;
}

// The whole-number counterpart of getFloats, with the same treatment of missing, null and overlong
// lists. A fraction anywhere in the list refuses the file.
std::vector<int> getInts(const Json& object, const char* key, std::size_t limit) {
    std::vector<int> out;
    const Json* value = member(object, key);
    if (!value)
        return out;
    requireArray(*value, std::string("'") + key + "'");
    if (value->size() > limit)
        fail(std::string("'") + key + "' is too long");
    out.reserve(value->size());
    for (const Json& item : *value) {
        const double number = numberValue(item, key);
        if (number != std::floor(number))
            fail(std::string("'") + key + "' holds a fraction");
        out.push_back(static_cast<int>(number));
    }
    return out;
}

// Triangles index the mesh's vertices; they come in threes.
std::vector<unsigned short> getTriangles(const Json& object, std::size_t vertexCount) {
    // The cap allows four triangles per vertex of the largest mesh, three indices each. Going over
    // it is an error; the list is not cut short.
    const std::vector<int> indices = getInts(object, "triangles", 3 * SkeletonJson::kMaxMeshVertices * 4);
    if (indices.size() % 3 != 0)
        fail("'triangles' is not a list of triangles");
    std::vector<unsigned short> triangles;
    triangles.reserve(indices.size());
    for (int index : indices) {
        // The sign is tested before the cast to size_t, which would turn -1 into a huge number.
        // The narrowing below also relies on vertexCount fitting unsigned short; callers derive it
        // from "uvs", which is capped at kMaxMeshVertices pairs.
        if (index < 0 || static_cast<std::size_t>(index) >= vertexCount)
            fail("a triangle names a vertex the mesh does not have");
        triangles.push_back(static_cast<unsigned short>(index));
    }
    return triangles;
}

// The file order of the skins and of the animations: the parsed objects keep their keys
// sorted, and "the first skin" and "the first animation" are the first in the file.
struct KeyOrder {
    // Filled by the parser callback in readSkeletonData, one entry per key met. A name can stand
    // here twice if the file repeats it; inFileOrder sorts that out.
    std::vector<std::string> skins, animations;
};

// The members of `object` in the order `names` gives (each once; duplicates keep the last value).
template <typename Visit>
void inFileOrder(const Json& object, const std::vector<std::string>& names, Visit visit) {
    // Views into `names`, which stays unchanged during the loop, so no text is copied. The search
    // through it is linear, so the cost grows with the square of the number of names.
    std::vector<std::string_view> seen;
    for (const std::string& name : names) {
        auto it = object.find(name);
        // With names a, b, a the visits are a then b: the first occurrence fixes the position,
        // while `object` holds the value. A recorded name that the object does not hold is
        // skipped, which can happen when the top-level key itself was repeated and its earlier
        // value replaced.
        if (it == object.end() || std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        visit(name, *it);
    }
}

// Turns the parsed tree into one SkeletonData. The parts are built into data_, and later parts
// look up earlier ones there by name. A failure throws out of read, and the half-built data is
// destroyed along with the Reader.
class Reader {
public:
    // Keeps references to the loader and the key order, so both must outlive the Reader. The scale
    // is copied, and applies to the whole read.
    Reader(AttachmentLoader& loader, float scale, const KeyOrder& order)
        : loader_(loader), scale_(scale), order_(order) {}

    std::unique_ptr<SkeletonData> read(const Json& root) {
        requireObject(root, "the skeleton file");
        data_ = std::make_unique<SkeletonData>();
        if (const Json* header = member(root, "skeleton")) {
            requireObject(*header, "'skeleton'");
            data_->hash = getString(*header, "hash");
            data_->version = getString(*header, "spine");
            data_->width = getFloat(*header, "width", 0);
            data_->height = getFloat(*header, "height", 0);
        }
        // The order of these five calls matters. Slots look up bones, skins look up slots and
        // count bones, and animations look up bones, slots, skins and events. Moving a call
        // earlier would make valid names come out as not found.
        readBones(root);
        readSlots(root);
        readSkins(root);
        readEvents(root);
        readAnimations(root);
        // The explicit move is needed because data_ is a member, not a local that return would
        // move by itself. The Reader holds no data afterwards.
        return std::move(data_);
    }

private:
    void readBones(const Json& root) {
        const Json* bones = member(root, "bones");
        if (!bones)
            return;
        requireArray(*bones, "'bones'");
        if (bones->size() > SkeletonJson::kMaxBones)
            fail("too many bones");
        for (const Json& item : *bones) {
            requireObject(item, "a bone");
            BoneData bone;
            bone.name = getString(item, "name");
            if (bone.name.empty())
                fail("a bone has no name");
            const std::string parent = getString(item, "parent");
            if (!parent.empty()) {
                // The lookup sees only the bones already pushed, so a parent has to stand before
                // its children in the file. That makes a parent's index smaller than its child's
                // and rules out cycles; a bone naming itself as parent is refused, unless an
                // earlier bone has the same name.
                bone.parent = data_->findBoneIndex(parent);
                if (bone.parent < 0)
                    fail("Parent bone not found: " + parent);
            }
            // Length and position are distances and take the global scale. Rotation and the scale
            // factors below do not depend on the unit and stay as written.
            bone.length = getFloat(item, "length", 0) * scale_;
            bone.x = getFloat(item, "x", 0) * scale_;
            bone.y = getFloat(item, "y", 0) * scale_;
            bone.rotation = getFloat(item, "rotation", 0);
            bone.scaleX = getFloat(item, "scaleX", 1);
            bone.scaleY = getFloat(item, "scaleY", 1);
            bone.inheritScale = getBool(item, "inheritScale", true);
            bone.inheritRotation = getBool(item, "inheritRotation", true);
            data_->bones.push_back(std::move(bone));
        }
    }

    void readSlots(const Json& root) {
        const Json* slots = member(root, "slots");
        if (!slots)
            return;
        requireArray(*slots, "'slots'");
        if (slots->size() > SkeletonJson::kMaxSlots)
            fail("too many slots");
        for (const Json& item : *slots) {
            requireObject(item, "a slot");
            SlotData slot;
            slot.name = getString(item, "name");
            if (slot.name.empty())
                fail("a slot has no name");
            const std::string bone = getString(item, "bone");
            // A slot without "bone" is refused here too: the name comes back empty, and readBones
            // lets no bone have an empty name.
            slot.bone = data_->findBoneIndex(bone);
            if (slot.bone < 0)
                fail("Slot bone not found: " + bone);
            slot.color = getColor(item, "color");
            slot.attachmentName = getString(item, "attachment");
            // Two spellings are accepted, the flag "additive": true and the text "blend":
            // "additive". Other blend texts leave the slot non-additive without an error.
            slot.additiveBlending = getBool(item, "additive", false) || getString(item, "blend") == "additive";
            data_->slots.push_back(std::move(slot));
        }
    }

    // Turns a slot name into its index or ends the reading. The result is not negative, which
    // readDrawOrderTimeline relies on when it casts it to size_t.
    int requireSlot(const std::string& name) const {
        const int index = data_->findSlotIndex(name);
        if (index < 0)
            fail("Slot not found: " + name);
        return index;
    }

    void readSkins(const Json& root) {
        const Json* skins = member(root, "skins");
        if (!skins)
            return;
        if (skins->is_array()) {
            // The newer layout: a list of {"name", "attachments"}.
            for (const Json& item : *skins) {
                requireObject(item, "a skin");
                const Json* attachments = member(item, "attachments");
                // A skin without "attachments" is read as an empty object and becomes a skin with
                // no attachments. The temporary lives until the call returns, so readSkin may hold
                // a reference to it meanwhile.
                readSkin(getString(item, "name"), attachments ? *attachments : Json::object());
            }
        } else {
            requireObject(*skins, "'skins'");
            // Iterating the object directly would give the skins in alphabetical order, so the
            // recorded names drive the visit. The array layout above needs no such help, as a JSON
            // list keeps its order.
            inFileOrder(*skins, order_.skins, [&](const std::string& name, const Json& skin) { readSkin(name, skin); });
        }
    }

    void readSkin(const std::string& name, const Json& slots) {
        requireObject(slots, "skin '" + name + "'");
        // Can be met in the array layout, where two items may carry the same name. In the object
        // layout repeated keys have already been folded into one.
        if (data_->findSkin(name))
            fail("two skins named " + name);
        // The skin is built outside data_ and added once it is complete. Each attachment is handed
        // over to the skin, which the deform timelines later query through getAttachment.
        auto skin = std::make_unique<Skin>(name);
        for (auto slot = slots.begin(); slot != slots.end(); ++slot) {
            const int slotIndex = requireSlot(slot.key());
            requireObject(slot.value(), "slot '" + slot.key() + "' of skin '" + name + "'");
            for (auto entry = slot.value().begin(); entry != slot.value().end(); ++entry) {
                std::unique_ptr<Attachment> attachment = readAttachment(*skin, entry.key(), entry.value());
                skin->addAttachment(slotIndex, std::move(attachment));
            }
        }
        // defaultSkin is a plain pointer without ownership. It stays valid after the move below
        // because moving a unique_ptr does not move the Skin it owns.
        if (name == "default")
            data_->defaultSkin = skin.get();
        data_->skins.push_back(std::move(skin));
    }

    std::unique_ptr<Attachment> newAttachment(const Skin& skin, AttachmentType type, const std::string& name,
                                              const std::string& path) {
        std::string why;
        // The loader may refuse by returning null and can put its reason in `why`; if it leaves
        // that empty, a general message is used.
        std::unique_ptr<Attachment> attachment = loader_.newAttachment(skin, type, name, path, why);
        if (!attachment)
            fail(why.empty() ? "attachment not made: " + name : why);
        // The callers static_cast the result to the concrete class for `type`. A loader can be
        // supplied from outside, so this check is what makes those casts valid.
        if (attachment->type() != type)
            fail("attachment of the wrong type: " + name);
        return attachment;
    }

    std::unique_ptr<Attachment> readAttachment(const Skin& skin, const std::string& name, const Json& map) {
        requireObject(map, "attachment '" + name + "'");
        // The names fall back in a chain: "name" defaults to the key in the skin, and "path"
        // defaults to that name. For key "head" with "name": "head2" and no "path", the loader is
        // asked for the path "head2".
        const std::string actualName = getString(map, "name", name);
        const std::string path = getString(map, "path", actualName);
        const std::string typeName = getString(map, "type", "region");
        const float scale = scale_;
        if (typeName == "region") {
            auto attachment = newAttachment(skin, AttachmentType::Region, actualName, path);
            auto& region = static_cast<RegionAttachment&>(*attachment);
            region.path = path;
            region.x = getFloat(map, "x", 0) * scale;
            region.y = getFloat(map, "y", 0) * scale;
            region.scaleX = getFloat(map, "scaleX", 1);
            region.scaleY = getFloat(map, "scaleY", 1);
            region.rotation = getFloat(map, "rotation", 0);
            // Without a "width" or "height" the region is 32 units before scaling; at a scale of
            // 0.5 it becomes 16.
            region.width = getFloat(map, "width", 32) * scale;
            region.height = getFloat(map, "height", 32) * scale;
            region.color = getColor(map, "color");
            // Stays after the assignments above, so that it runs with the placement and size
            // already filled in. A field added to this block belongs above it.
            region.updateOffset();
            return attachment;
        }
        if (typeName == "boundingbox") {
            auto attachment = newAttachment(skin, AttachmentType::BoundingBox, actualName, path);
            auto& box = static_cast<BoundingBoxAttachment&>(*attachment);
            box.vertices = getFloats(map, "vertices", scale, 2 * SkeletonJson::kMaxMeshVertices);
            // The coordinates are x, y pairs, so an odd count would leave a point without its y.
            if (box.vertices.size() % 2 != 0)
                fail("bounding box '" + name + "' has an odd number of coordinates");
            return attachment;
        }
        const bool skinned = typeName == "skinnedmesh" || typeName == "weightedmesh";
        if (typeName != "mesh" && !skinned)
            fail("Unknown attachment type: " + typeName + " (" + name + ")");
        // Read before the mesh kind is settled, because the number of texture coordinates is half
        // of that test. They are not lengths, so the scale passed is 1.
        std::vector<float> regionUVs = getFloats(map, "uvs", 1, 2 * SkeletonJson::kMaxMeshVertices);
        if (regionUVs.size() % 2 != 0)
            fail("mesh '" + name + "' has an odd number of texture coordinates");
        const Json* vertices = member(map, "vertices");
        if (!vertices)
            fail("mesh '" + name + "' has no vertices");
        requireArray(*vertices, "'vertices'");
        // Newer files keep weighted meshes under "mesh": more numbers than texture coordinates.
        if (skinned || vertices->size() != regionUVs.size())
            return readSkinnedMesh(skin, actualName, path, map, std::move(regionUVs));
        auto attachment = newAttachment(skin, AttachmentType::Mesh, actualName, path);
        auto& mesh = static_cast<MeshAttachment&>(*attachment);
        mesh.path = path;
        mesh.vertices = getFloats(map, "vertices", scale, 2 * SkeletonJson::kMaxMeshVertices);
        mesh.regionUVs = std::move(regionUVs);
        // The vertex count comes from mesh.regionUVs, since the local list was moved from just
        // above. The test before this branch ensured that "vertices" is equally long, so an index
        // valid here is valid for the positions too.
        mesh.triangles = getTriangles(map, mesh.regionUVs.size() / 2);
        readMeshDetails(map, mesh.hullLength, mesh.edges, mesh.width, mesh.height, mesh.color);
        mesh.updateUVs();
        return attachment;
    }

    std::unique_ptr<Attachment> readSkinnedMesh(const Skin& skin, const std::string& name, const std::string& path,
                                                const Json& map, std::vector<float> regionUVs) {
        auto attachment = newAttachment(skin, AttachmentType::SkinnedMesh, name, path);
        auto& mesh = static_cast<SkinnedMeshAttachment&>(*attachment);
        mesh.path = path;
        // Per vertex: the number of bones n, then n times (bone index, x, y, weight).
        const std::vector<float> numbers = getFloats(map, "vertices", 1, 64 * SkeletonJson::kMaxMeshVertices);
        const std::size_t vertexCount = regionUVs.size() / 2;
        std::size_t i = 0, vertices = 0;
        // Takes one vertex per pass. With the scale at 1, the numbers 2, 0, 10, 0, 0.5, 1, -5, 0,
        // 0.5 are one vertex on bones 0 and 1: mesh.bones becomes 2, 0, 1 and mesh.weights becomes
        // 10, 0, 0.5, -5, 0, 0.5.
        while (i < numbers.size()) {
            const float count = numbers[i++];
            // The count must be whole, no larger than the number of bones, and followed by at
            // least four numbers per bone. The inner loop depends on this, as it reads numbers[i]
            // to numbers[i + 3] without a bounds check. The range tests come before the casts to
            // an integer.
            if (count < 0 || count != std::floor(count) || count > static_cast<float>(data_->bones.size()) ||
                numbers.size() - i < static_cast<std::size_t>(count) * 4)
                fail("skinned mesh '" + name + "' has a bad vertex list");
            const int n = static_cast<int>(count);
            mesh.bones.push_back(n);
            for (int k = 0; k < n; ++k, i += 4) {
                const float bone = numbers[i];
                if (bone < 0 || bone != std::floor(bone) || bone >= static_cast<float>(data_->bones.size()))
                    fail("skinned mesh '" + name + "' names a bone the skeleton does not have");
                mesh.bones.push_back(static_cast<int>(bone));
                mesh.weights.push_back(numbers[i + 1] * scale_);
                mesh.weights.push_back(numbers[i + 2] * scale_);
                mesh.weights.push_back(numbers[i + 3]);
            }
            ++vertices;
        }
        // Only the finished walk tells how many vertices the list holds, since their entries
        // differ in length. They must match the texture coordinates one for one, because the
        // triangles index both.
        if (vertices != vertexCount)
            fail("skinned mesh '" + name + "' has " + std::to_string(vertices) + " vertices and " +
                 std::to_string(vertexCount) + " texture coordinates");
        mesh.regionUVs = std::move(regionUVs);
        mesh.triangles = getTriangles(map, vertexCount);
        readMeshDetails(map, mesh.hullLength, mesh.edges, mesh.width, mesh.height, mesh.color);
        mesh.updateUVs();
        return attachment;
    }

    // Fills the fields that the two mesh classes have in common; they are passed one by one as
    // references. All of them are optional in the file. Width and height take the scale, hull and
    // edges do not.
    void readMeshDetails(const Json& map, int& hull, std::vector<int>& edges, float& width, float& height,
                         Color& color) {
        hull = getInt(map, "hull", 0);
        edges = getInts(map, "edges", 4 * SkeletonJson::kMaxMeshVertices);
        width = getFloat(map, "width", 0) * scale_;
        height = getFloat(map, "height", 0) * scale_;
        color = getColor(map, "color");
    }

    void readEvents(const Json& root) {
        const Json* events = member(root, "events");
        if (!events)
            return;
        requireObject(*events, "'events'");
        // Animation keys later store pointers obtained from findEvent. The list must therefore be
        // complete before readAnimations runs, and must not grow afterwards, or a reallocation
        // would leave those pointers dangling.
        data_->events.reserve(events->size());
        for (auto it = events->begin(); it != events->end(); ++it) {
            requireObject(it.value(), "event '" + it.key() + "'");
            EventData event;
            event.name = it.key();
            event.intValue = getInt(it.value(), "int", 0);
            event.floatValue = getFloat(it.value(), "float", 0);
            event.stringValue = getString(it.value(), "string");
            data_->events.push_back(std::move(event));
        }
    }

    void readAnimations(const Json& root) {
        const Json* animations = member(root, "animations");
        if (!animations)
            return;
        requireObject(*animations, "'animations'");
        inFileOrder(*animations, order_.animations,
                    [&](const std::string& name, const Json& animation) { readAnimation(name, animation); });
    }

    // Reads the key times of a list of keys, ascending.
    static void readTimes(const Json& keys, KeyedTimeline& timeline) {
        timeline.times.reserve(keys.size());
        for (const Json& key : keys) {
            requireObject(key, "a key");
            const float time = getFloat(key, "time", 0);
            // Equal times may follow one another; only a step backwards or a negative time is
            // refused. A key without "time" counts as 0, so it fails when it comes after a later
            // time.
            if (time < 0 || (!timeline.times.empty() && time < timeline.times.back()))
                fail("keys out of order");
            timeline.times.push_back(time);
        }
    }

    // Handles four forms of "curve": missing or null, a text, a list of four numbers, and a single
    // number with companions. "linear" gives the same default Curve as a missing one.
    static Curve readCurve(const Json& key) {
        Curve curve;
        const Json* value = member(key, "curve");
        if (!value || value->is_null())
            return curve;
        if (value->is_string()) {
            const std::string kind = value->get<std::string>();
            if (kind == "stepped")
                curve.kind = Curve::Stepped;
            else if (kind != "linear")
                fail("unknown curve: " + kind);
            return curve;
        }
        float points[4];
        if (value->is_array()) {
            if (value->size() != 4)
                fail("a Bezier curve needs four numbers");
            for (std::size_t i = 0; i < 4; ++i)
                points[i] = static_cast<float>(numberValue((*value)[i], "curve"));
        } else {
            // The newer layout: "curve" is cx1, then "c2", "c3", "c4".
            points[0] = static_cast<float>(numberValue(*value, "curve"));
            points[1] = getFloat(key, "c2", 0);
            points[2] = getFloat(key, "c3", 1);
            points[3] = getFloat(key, "c4", 1);
        }
        curve.kind = Curve::Bezier;
        // Control x beyond 0..1 would make time run backwards within a key.
        curve.cx1 = std::clamp(points[0], 0.0f, 1.0f);
        // The y values are not clamped, so a curve may overshoot its end values. The list [0.25,
        // -0.5, 1.2, 1] keeps cy1 at -0.5 while cx2 becomes 1.
        curve.cy1 = points[1];
        curve.cx2 = std::clamp(points[2], 0.0f, 1.0f);
        curve.cy2 = points[3];
        return curve;
    }

    static void readCurves(const Json& keys, CurveTimeline& timeline) {
        timeline.curves.reserve(keys.size());
        for (const Json& key : keys)
            timeline.curves.push_back(readCurve(key));
    }

    // Collects the timelines in a local list, bones first, then slots, events, draw order and
    // deforms, and adds the animation to data_ at the end. Within an object the keys come in the
    // parser's sorted order, not in file order.
    void readAnimation(const std::string& name, const Json& map) {
        requireObject(map, "animation '" + name + "'");
        std::vector<std::unique_ptr<Timeline>> timelines;
        if (const Json* bones = member(map, "bones")) {
            requireObject(*bones, "'bones' of animation '" + name + "'");
            for (auto bone = bones->begin(); bone != bones->end(); ++bone) {
                const int boneIndex = data_->findBoneIndex(bone.key());
                if (boneIndex < 0)
                    fail("Bone not found: " + bone.key());
                requireObject(bone.value(), "bone '" + bone.key() + "'");
                for (auto kind = bone.value().begin(); kind != bone.value().end(); ++kind) {
                    const Json& keys = requireArray(kind.value(), "'" + kind.key() + "'");
                    if (kind.key() == "rotate") {
                        auto timeline = std::make_unique<RotateTimeline>();
                        timeline->bone = boneIndex;
                        readTimes(keys, *timeline);
                        readCurves(keys, *timeline);
                        for (const Json& key : keys)
                            timeline->angles.push_back(getFloat(key, "angle", 0));
                        timelines.push_back(std::move(timeline));
                    } else if (kind.key() == "translate" || kind.key() == "scale") {
                        auto timeline = std::make_unique<TranslateTimeline>();
                        timeline->bone = boneIndex;
                        timeline->scale = kind.key() == "scale";
                        // Translations are distances and take the skeleton's scale, with 0 for a
                        // missing axis. Scale keys are factors, so they are not scaled and a
                        // missing axis is 1, which changes nothing.
                        const float unit = timeline->scale ? 1 : scale_;
                        const float fallback = timeline->scale ? 1 : 0;
                        readTimes(keys, *timeline);
                        readCurves(keys, *timeline);
                        for (const Json& key : keys) {
                            // Two values are pushed per key, so key i has its x at 2 * i and its y
                            // at 2 * i + 1.
                            timeline->values.push_back(getFloat(key, "x", fallback) * unit);
                            timeline->values.push_back(getFloat(key, "y", fallback) * unit);
                        }
                        timelines.push_back(std::move(timeline));
                    } else {
                        fail("Invalid timeline type for a bone: " + kind.key() + " (" + bone.key() + ")");
                    }
                }
            }
        }
        if (const Json* slots = member(map, "slots")) {
            requireObject(*slots, "'slots' of animation '" + name + "'");
            for (auto slot = slots->begin(); slot != slots->end(); ++slot) {
                const int slotIndex = requireSlot(slot.key());
                requireObject(slot.value(), "slot '" + slot.key() + "'");
                for (auto kind = slot.value().begin(); kind != slot.value().end(); ++kind) {
                    const Json& keys = requireArray(kind.value(), "'" + kind.key() + "'");
                    if (kind.key() == "color") {
                        auto timeline = std::make_unique<ColorTimeline>();
                        timeline->slot = slotIndex;
                        readTimes(keys, *timeline);
                        readCurves(keys, *timeline);
                        for (const Json& key : keys)
                            timeline->colors.push_back(getColor(key, "color"));
                        timelines.push_back(std::move(timeline));
                    } else if (kind.key() == "attachment") {
                        auto timeline = std::make_unique<AttachmentTimeline>();
                        timeline->slot = slotIndex;
                        readTimes(keys, *timeline);
                        // Attachment keys have no curves, as a name cannot be blended. A missing
                        // or null name is stored as an empty text, which keeps `names` as long as
                        // `times`.
                        for (const Json& key : keys)
                            timeline->names.push_back(getString(key, "name"));
                        timelines.push_back(std::move(timeline));
                    } else {
                        fail("Invalid timeline type for a slot: " + kind.key() + " (" + slot.key() + ")");
                    }
                }
            }
        }
        if (const Json* events = member(map, "events"))
            timelines.push_back(readEventTimeline(requireArray(*events, "'events'")));
        // Two spellings of the key are accepted and the first one wins if a file has both. The
        // same holds for "ffd" and "deform" below.
        const Json* drawOrder = member(map, "drawOrder");
        if (!drawOrder)
            drawOrder = member(map, "draworder");
        if (drawOrder)
            timelines.push_back(readDrawOrderTimeline(requireArray(*drawOrder, "'drawOrder'")));
        const Json* deform = member(map, "ffd");
        if (!deform)
            deform = member(map, "deform");
        if (deform)
            readDeformTimelines(requireObject(*deform, "'ffd'"), timelines);

        // The animation lasts as long as its longest timeline, and 0 if it has none. This has to
        // be worked out before the list is moved into the Animation.
        float duration = 0;
        for (const auto& timeline : timelines)
            duration = std::max(duration, timeline->duration());
        data_->animations.push_back(std::make_unique<Animation>(name, std::move(timelines), duration));
    }

    std::unique_ptr<Timeline> readEventTimeline(const Json& keys) {
        auto timeline = std::make_unique<EventTimeline>();
        readTimes(keys, *timeline);
        timeline->keyed.reserve(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const Json& key = keys[i];
            const std::string eventName = getString(key, "name");
            const EventData* data = data_->findEvent(eventName);
            if (!data)
                fail("Event not found: " + eventName);
            Event event;
            event.data = data;
            event.time = timeline->times[i];
            // A key may override the event's values one by one; what it leaves out comes from the
            // definition under the root's "events". With a definition of "int": 5, a key without
            // "int" fires with 5.
            event.intValue = getInt(key, "int", data->intValue);
            event.floatValue = getFloat(key, "float", data->floatValue);
            event.stringValue = getString(key, "string", data->stringValue);
            timeline->keyed.push_back(std::move(event));
        }
        return timeline;
    }

    std::unique_ptr<Timeline> readDrawOrderTimeline(const Json& keys) {
        auto timeline = std::make_unique<DrawOrderTimeline>();
        readTimes(keys, *timeline);
        const std::size_t slotCount = data_->slots.size();
        for (const Json& key : keys) {
            const Json* offsets = member(key, "offsets");
            if (!offsets || offsets->is_null()) {
                // An empty entry is still pushed, so that `orders` keeps one entry per key in step
                // with `times`.
                timeline->orders.emplace_back();  // the setup order
                continue;
            }
            requireArray(*offsets, "'offsets'");
            if (offsets->size() > slotCount)
                fail("more draw-order offsets than slots");
            // Each listed slot moves by its offset; the others keep their relative order and
            // fill the places left free.
            std::vector<int> order(slotCount, -1);
            std::vector<int> unchanged;
            unchanged.reserve(slotCount);
            std::size_t next = 0;
            for (const Json& entry : *offsets) {
                requireObject(entry, "a draw-order offset");
                const std::size_t slot = static_cast<std::size_t>(requireSlot(getString(entry, "slot")));
                // `next` is the first slot not yet dealt with, so the entries must name slots in
                // ascending order. A slot listed twice is caught here too, as `next` has already
                // moved past it.
                if (slot < next)
                    fail("draw-order offsets out of slot order");
                while (next < slot)
                    unchanged.push_back(static_cast<int>(next++));
                // Added as long long so that a large offset cannot overflow before the range test.
                // The target must lie within the slots and must not have been taken by an earlier
                // entry.
                const long long place = static_cast<long long>(slot) + getInt(entry, "offset", 0);
                if (place < 0 || place >= static_cast<long long>(slotCount) ||
                    order[static_cast<std::size_t>(place)] != -1)
                    fail("a draw-order offset moves a slot out of place");
                order[static_cast<std::size_t>(place)] = static_cast<int>(next++);
            }
            while (next < slotCount)
                unchanged.push_back(static_cast<int>(next++));
            // Fills the free places from the back while taking the unchanged slots from the back,
            // which keeps their relative order. Each listed slot took exactly one place, so there
            // are as many free places as unchanged slots and `unchanged` cannot run out.
            for (std::size_t i = slotCount; i-- > 0;)
                if (order[i] == -1) {
                    order[i] = unchanged.back();
                    unchanged.pop_back();
                }
            timeline->orders.push_back(std::move(order));
        }
        return timeline;
    }

    // Walks skin, slot and mesh by name and adds one timeline per mesh. The timeline keeps a plain
    // pointer to the attachment, which the skin owns, so the skeleton data must outlive its
    // animations' use.
    void readDeformTimelines(const Json& skins, std::vector<std::unique_ptr<Timeline>>& timelines) {
        for (auto skinIt = skins.begin(); skinIt != skins.end(); ++skinIt) {
            const Skin* skin = data_->findSkin(skinIt.key());
            if (!skin)
                fail("Skin not found: " + skinIt.key());
            requireObject(skinIt.value(), "deform skin '" + skinIt.key() + "'");
            for (auto slotIt = skinIt.value().begin(); slotIt != skinIt.value().end(); ++slotIt) {
                const int slotIndex = requireSlot(slotIt.key());
                requireObject(slotIt.value(), "deform slot '" + slotIt.key() + "'");
                for (auto meshIt = slotIt.value().begin(); meshIt != slotIt.value().end(); ++meshIt) {
                    const Attachment* attachment = skin->getAttachment(slotIndex, meshIt.key());
                    if (!attachment)
                        fail("Deform attachment not found: " + meshIt.key());
                    // Stays null for a skinned mesh, whose keys are kept as bare offsets. For a
                    // plain mesh it points at the setup positions, already scaled by
                    // readAttachment and so in the same unit as the scaled offsets below.
                    const std::vector<float>* setup = nullptr;
                    std::size_t size = 0;
                    if (attachment->type() == AttachmentType::Mesh) {
                        setup = &static_cast<const MeshAttachment*>(attachment)->vertices;
                        size = setup->size();
                    } else if (attachment->type() == AttachmentType::SkinnedMesh) {
                        size = static_cast<const SkinnedMeshAttachment*>(attachment)->deformSize();
                    } else {
                        fail("Deform attachment is not a mesh: " + meshIt.key());
                    }
                    const Json& keys = requireArray(meshIt.value(), "'" + meshIt.key() + "'");
                    auto timeline = std::make_unique<DeformTimeline>();
                    timeline->slot = slotIndex;
                    timeline->attachment = attachment;
                    readTimes(keys, *timeline);
                    readCurves(keys, *timeline);
                    for (const Json& key : keys) {
                        // Offsets from the setup vertices, starting at "offset"; a key without
                        // vertices is the setup shape. A plain mesh keeps whole positions.
                        std::vector<float> vertices(size, 0.0f);
                        const std::vector<float> deltas = getFloats(key, "vertices", scale_, size);
                        // "offset" counts single numbers, not vertices. For a mesh of 8 numbers,
                        // an offset of 2 with vertices 1, -1 at scale 1 gives 0, 0, 1, -1, 0, 0,
                        // 0, 0, which moves the second vertex only.
                        const int start = getInt(key, "offset", 0);
                        // Checked before the copy, which writes into a buffer of exactly `size`
                        // numbers. A start at the very end is allowed if there are no offsets to
                        // write.
                        if (start < 0 || static_cast<std::size_t>(start) + deltas.size() > size)
                            fail("deform key of '" + meshIt.key() + "' does not fit the mesh");
                        std::copy(deltas.begin(), deltas.end(), vertices.begin() + start);
                        if (setup)
                            for (std::size_t i = 0; i < size; ++i)
                                vertices[i] += (*setup)[i];
                        timeline->vertices.push_back(std::move(vertices));
                    }
                    timelines.push_back(std::move(timeline));
                }
            }
        }
    }

    AttachmentLoader& loader_;
    float scale_;
    const KeyOrder& order_;
    // Owned here during the read and handed to the caller at its end. It is set by read, so the
    // private readers may run only from there.
    std::unique_ptr<SkeletonData> data_;
};

}  // namespace

std::unique_ptr<Attachment> AtlasAttachmentLoader::newAttachment(const Skin&, AttachmentType type,
                                                                 const std::string& name, const std::string& path,
                                                                 std::string& error) {
    // Returns before the atlas lookup, because a bounding box has no texture and its path need not
    // name a region.
    if (type == AttachmentType::BoundingBox)
        return std::make_unique<BoundingBoxAttachment>(name);
    const AtlasRegion* region = atlas_->findRegion(path);
    if (!region) {
        error = "Region not found in atlas: " + path + " (attachment: " + name + ")";
        return nullptr;
    }
    void* page = region->page ? region->page->rendererObject : nullptr;
    switch (type) {
    case AttachmentType::Region: {
        auto attachment = std::make_unique<RegionAttachment>(name);
        // The region is borrowed from the atlas, not copied, so the atlas must outlive the
        // attachments made here. The same holds for the mesh cases below.
        attachment->region = region;
        attachment->rendererObject = page;
        // A region's texture coordinates are complete at this point. The mesh cases set none,
        // because theirs depend on the "uvs" in the file; Reader fills those in and then calls
        // updateUVs.
        attachment->setUVs(region->u, region->v, region->u2, region->v2, region->rotate);
        return attachment;
    }
    case AttachmentType::Mesh: {
        auto attachment = std::make_unique<MeshAttachment>(name);
        attachment->region = region;
        attachment->rendererObject = page;
        return attachment;
    }
    case AttachmentType::SkinnedMesh: {
        auto attachment = std::make_unique<SkinnedMeshAttachment>(name);
        attachment->region = region;
        attachment->rendererObject = page;
        return attachment;
    }
    case AttachmentType::BoundingBox: break;
    }
    error = "unknown attachment type";
    return nullptr;
}

SkeletonJson::SkeletonJson(const Atlas& atlas) : loader_(std::make_unique<AtlasAttachmentLoader>(atlas)) {}

SkeletonJson::SkeletonJson(std::unique_ptr<AttachmentLoader> loader) : loader_(std::move(loader)) {}

// Returns null on failure with the reason in error_, which is cleared first so that a success
// leaves no old message behind. The size and nesting checks come before the parser so that an
// unsuitable text is refused cheaply.
std::unique_ptr<SkeletonData> SkeletonJson::readSkeletonData(std::string_view json) {
    error_.clear();
    if (json.size() > kMaxFileSize) {
        error_ = "skeleton file too large";
        return nullptr;
    }
    if (nestsDeeperThan(json, kMaxDepth)) {
        error_ = "skeleton file nested too deeply";
        return nullptr;
    }
    try {
        KeyOrder order;
        std::string topKey;
        const Json root =
            Json::parse(json.begin(), json.end(), [&](int depth, Json::parse_event_t event, Json& parsed) {
                if (event == Json::parse_event_t::key && parsed.is_string()) {
                    if (depth == 1)
                        topKey = parsed.get<std::string>();
                    else if (depth == 2 && topKey == "skins")
                        order.skins.push_back(parsed.get<std::string>());
                    else if (depth == 2 && topKey == "animations")
                        order.animations.push_back(parsed.get<std::string>());
                }
                return true;
            });
        // `order` and `root` are locals that outlive this temporary Reader. The result keeps no
        // references to them, as names and numbers are copied out of the tree.
        return Reader(*loader_, scale, order).read(root);
    } catch (const ParseError& e) {
        error_ = e.what();
    } catch (const nlohmann::json::exception& e) {
        error_ = e.what();
    } catch (const std::bad_alloc&) {
        error_ = "out of memory reading the skeleton";
    }
    return nullptr;
}

// Reads the file whole and passes the text on. An unreadable file sets error_ here; otherwise
// readSkeletonData clears and sets it, so the message always belongs to the latest call.
std::unique_ptr<SkeletonData> SkeletonJson::readSkeletonDataFile(const std::string& path) {
    std::string text;
    if (!readWholeFile(path, text)) {
        error_ = "Unable to read skeleton file: " + path;
        return nullptr;
    }
    return readSkeletonData(text);
}

}  // namespace skeleton

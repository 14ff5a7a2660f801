// One player: a name and a table of script variables that belong to the player rather than to
// a scene (progress flags and counters). Scripts reach them through "#&" names, bound to the
// variables of the selected profile. A variable named "<base>_NN" is also entry NN of the array
// variable "<base>": the two are one value record.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/ENamedArray.h"
#include "source/core/base/EProducer.h"
#include "source/core/base/EValue.h"
#include "source/script/VyScriptRecords.h"

class VySaveArchive;
class VySaveStream;

class VyProfile {
public:
    VyProfile() = default;
    ~VyProfile() = default;
    VyProfile(const VyProfile&) = delete;
    VyProfile& operator=(const VyProfile&) = delete;

    // The variable of that name, made (none, saved) when missing; a numbered name also makes
    // or links its base array.
    VyScriptVariable* findOrCreateVariable(const char* name);
    // The name value and every variable's value become none; the variables stay.
    void clear();
    // The profile's record of the binary profile list, written or read (the stream says which).
    // False on a failed record.
    bool serializeBinary(VySaveStream* stream);
    // The profile under the archive's current node ("Name", "PROFILES_VARS"); always true.
    bool serializeXml(VySaveArchive* archive);
    // Appends the profile's saved contents (its name, then each saved variable's name and value)
    // to out in a form that differs whenever the profile's record of the binary list would.
    // False when a value holds something the form cannot tell apart by contents (a reference to
    // a scene object, a nesting too deep): the caller then takes the profile as changed.
    bool appendFingerprint(std::string& out) const;
    // Every numbered variable becomes entry NN of its base array again (a read gives arrays
    // fresh records).
    void relinkNumberedVariables();
    // Exchanges the variable tables (and the records behind them) of two profiles.
    void swapVariables(VyProfile& other);

    // The profile's name as text, or null when the slot has none.
    EInternedString nameText() const;
    void setName(EInternedString name);

    // The value holding the profile's name (the slot's global variable; the profile's own
    // record until the content points it there).
    EValue* nameValue = &m_ownName;
    // The variable table, in creation order.
    ENamedArray<VyScriptVariable*>& variables() { return m_tables->table; }

    // The longest base name a numbered name makes an array of.
    static constexpr std::size_t NUMBERED_BASE_LIMIT = 255;

private:
    // The records of one table, moved whole between profiles by swapVariables.
    struct Tables {
        ENamedArray<VyScriptVariable*> table{10};
        EProducer<VyScriptVariable> variablePool;
        EProducer<EValue> valuePool;
        EProducer<EArray<EValue*>> arrayPool;
    };
    // The base name of a numbered variable name (the length of the base), or 0 when the name
    // is not numbered.
    static std::size_t numberedBaseLength(const char* name, int* entry);
    void linkNumbered(VyScriptVariable* variable);

    EValue m_ownName;
    std::unique_ptr<Tables> m_tables = std::make_unique<Tables>();
};

// The command words of the ids and the assembly of the base table.
#include "source/script/commands/VyScriptCommandFamily.h"

#include "source/core/base/VyBuiltInNames.h"

namespace {

// The built-in name of each id's command word.
constexpr EBuiltInName commandWordNames[] = {
#define VY_SCRIPT_COMMAND(word) BN_##word,
#include "source/script/commands/VyScriptCommandIds.def"
#undef VY_SCRIPT_COMMAND
};
// The array is indexed by command id, so a length that differs from the id count would let
// scriptCommandWord read past its end or leave names unused.
static_assert(sizeof(commandWordNames) / sizeof(commandWordNames[0]) == SCRIPT_COMMAND_ID_COUNT);

}  // namespace

const char* scriptCommandWord(int id) {
    if (id < 0 || id >= SCRIPT_COMMAND_ID_COUNT)
        return nullptr;
    return builtInNames[commandWordNames[id]];
}

// The table must have room for SCRIPT_COMMAND_ID_COUNT + 1 rows. Unfilled rows have a null word,
// while the end row has an empty one, which tells the two apart.
VyScriptCommandAssembly::VyScriptCommandAssembly(VyScriptCommandDescription* table) : m_table(table) {
    for (int id = 0; id < SCRIPT_COMMAND_ID_COUNT; id++)
        m_table[id] = {0, nullptr, nullptr, nullptr, 0};
    m_table[SCRIPT_COMMAND_ID_COUNT] = {0, "", "", nullptr, 0};
}

void VyScriptCommandAssembly::add(const VyScriptCommandRow* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; i++) {
        const VyScriptCommandRow& row = rows[i];
        const int id = row.id;
        if (id < 0 || id >= SCRIPT_COMMAND_ID_COUNT) {
            m_strayRows++;
            continue;
        }
        // The count stops at 255. An 8-bit counter would wrap to 0 on the 256th row, and the id
        // would then look missing.
        if (m_placed[id] < UINT8_MAX)
            m_placed[id]++;
        // The first row for an id wins. A second one raises the count to 2 and leaves the table as
        // it is, so the doubled id is still reported.
        if (m_placed[id] == 1)
            m_table[id] = {row.kind, scriptCommandWord(id), row.types, row.handler, 0};
    }
}

bool VyScriptCommandAssembly::complete() const {
    for (std::uint8_t placed : m_placed) {
        if (placed != 1)
            return false;
    }
    return m_strayRows == 0;
}

std::vector<EScriptCommandId> VyScriptCommandAssembly::missingIds() const {
    std::vector<EScriptCommandId> ids;
    for (int id = 0; id < SCRIPT_COMMAND_ID_COUNT; id++) {
        if (m_placed[id] == 0)
            ids.push_back(static_cast<EScriptCommandId>(id));
    }
    return ids;
}

// An id is listed once however many rows it has: a count of 3 gives one entry, just as 2 does.
std::vector<EScriptCommandId> VyScriptCommandAssembly::doubledIds() const {
    std::vector<EScriptCommandId> ids;
    for (int id = 0; id < SCRIPT_COMMAND_ID_COUNT; id++) {
        if (m_placed[id] > 1)
            ids.push_back(static_cast<EScriptCommandId>(id));
    }
    return ids;
}

// What a command family is made of: a table of rows, each row with its command id, and a
// registration function that adds the table to the assembly of the base table. The assembly
// places every row at its id, so the families together make the base table in id order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "source/script/VyScriptCommandDescription.h"
#include "source/script/commands/VyScriptCommandIds.h"

// One row of a family's table: its command id (its position in the base table) and the row's
// kind, type letters and handler. The row's name is the id's command word.
struct VyScriptCommandRow {
    EScriptCommandId id;
    std::int32_t kind;
    const char* types;
    VyScriptCommandHandler handler;
};

// The base table being assembled from the families' rows. Every id must be placed exactly
// once: an id no family places, a second row for an id and a row whose id is out of range are
// faults, which the assembly keeps for its caller to report.
class VyScriptCommandAssembly {
public:
    // The table has SCRIPT_COMMAND_ID_COUNT rows and the end row; all of them start empty and
    // the end row is set here.
    explicit VyScriptCommandAssembly(VyScriptCommandDescription* table);

    // A family's registration adds its table.
    void add(const VyScriptCommandRow* rows, std::size_t count);
    template <std::size_t N>
    void add(const VyScriptCommandRow (&rows)[N]) {
        add(rows, N);
    }

    // True when every id holds exactly one row and no row was out of range.
    bool complete() const;
    // The ids that hold no row, and those that were given more than one, in id order. The
    // first row given for an id stays in the table.
    std::vector<EScriptCommandId> missingIds() const;
    std::vector<EScriptCommandId> doubledIds() const;
    // The rows whose id is out of range; they are left out.
    int strayRows() const { return m_strayRows; }

private:
    VyScriptCommandDescription* m_table;
    // How many rows each id was given.
    std::uint8_t m_placed[SCRIPT_COMMAND_ID_COUNT] = {};
    int m_strayRows = 0;
};

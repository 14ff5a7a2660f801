// The text form of a grid match-three level, and the level file it makes.
//
//   # a comment, to the end of the line
//   version 2                      the file's format version, 1 or 2 (2 when left out)
//   table                          starts a table; every line below belongs to it
//   size COLUMNS ROWS              1..20 each
//   drop SIDE                      0 up, 1 right, 2 down (the default), 3 left
//   kind INDEX KIND                palette entry INDEX (0..29) matches as KIND (entry i: kind i)
//   colour INDEX RRGGBBAA          the entry's outline colour (FFFFFFFF when left out)
//   grid                           then ROWS lines of COLUMNS cells each, top row first:
//       .                          a hole
//       -                          a cell without a starting figure
//       N                          a cell starting with prototype N (0..29)
//     followed by any of  L locked, F never filled, M never matched
//   spawn COLUMN ROW [sides DIGITS] [chances C0,C1,...] [sequence I,I,...] [loop]
//                                  a spawner on a cell: the drop sides it works for (digits
//                                  0..3; all four when left out), chances per prototype index,
//                                  the spawn list (sequence mode: prototypes 0..29, -1 for
//                                  none) and whether it restarts
#pragma once

#include <string>

// The level file of the text, or false with the reason (and its line) in error.
bool buildLevelFile(const std::string& text, std::string* bytes, std::string* error);

// A name interned in the string table: equal texts have equal pointers, so names are compared
// by pointer everywhere. Null stands for no name.
#pragma once

using EInternedString = const char*;

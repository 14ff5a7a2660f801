// The check of a player-typed e-mail address.
#pragma once

#include <cstddef>

// True for a local part of letters, digits, the special characters an address may hold
// unquoted and single dots (not first or last), one "@", and a domain of two or more labels of
// letters, digits and '-' (none empty or beginning with '-'), the last at least two characters.
bool isEmailAddressValid(const char* text, size_t length);

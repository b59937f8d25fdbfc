// The install identifier: a version-4 UUID layout in upper-case hexadecimal.
#pragma once

#include <functional>
#include <string>

// A new install identifier from the module's generator.
std::string getUUID();

// Lays out an identifier from drawn values. `draw(lo, hi)` gives a whole number uniform over
// [lo, hi]; it is called in the identifier's draw order: A, B, C, D, E, F, then six bytes.
std::string makeUUID(const std::function<unsigned(unsigned lo, unsigned hi)>& draw);

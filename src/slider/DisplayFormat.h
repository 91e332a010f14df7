#pragma once
// The readouts' number texts: a printf format with one conversion applied to
// an int or a double. A conversion that does not fit the value gets the value
// converted to it (an int for a float conversion, a truncated double for an
// integer one); a format that is not a single conversion of a number (none,
// two, %s, %n, a '*' width) gives the plain number. Nothing the format says
// can read a missing argument.

#include <cstdint>
#include <string>

std::string FormatInt(const std::string &format, int value);
std::string FormatFloat(const std::string &format, double value);

// Truncation toward zero to 64 bits, keeping the low 32 (NaN and values
// beyond 64 bits give 0).
int TruncateToInt(double value);

#pragma once
// Number rules used everywhere a number is stored, shown or converted.
#include <optional>
#include <string>

#include "common/json.h"

namespace rc {

// Whole numbers print as decimal digits; floating numbers in their shortest round-trip form,
// always with a digit after the point ("38.0", "0.1", "1e+16").
std::string num_text(long long value);
std::string num_text(double value);
std::string num_text(int value);
// A JSON number keeps its kind: an integer prints as an integer, a float as a float.
std::string num_text(const Json& number);

// Nearest integer, ties to the even integer (2.5 -> 2, 7.5 -> 8).
double round_half_even(double value);

// Division rounding toward negative infinity and the matching remainder (sign of the divisor).
long long floor_div(long long a, long long b);
long long floor_mod(long long a, long long b);

// Integer conversion: numbers truncate toward zero (doubles are clamped first), booleans give 0/1,
// texts must be a decimal integer (surrounding white space allowed). Anything else fails.
std::optional<long long> to_int(const Json& value);
std::optional<long long> to_int(double value);
std::optional<long long> to_int_text(const std::string& text);

// Real-number reading of a text ("2.5", " 7 "); fails on anything that is not a whole number text.
std::optional<double> to_double_text(const std::string& text);

}  // namespace rc

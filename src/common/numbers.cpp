/*
 * Converts between numbers, text and JSON values. The num_text overloads for JSON pass each kind
 * on to the matching C++ type, and the to_int overloads do the same in the other direction, so a
 * JSON string gets the same checks as plain text. The conversions to an integer or a double report
 * failure as nullopt rather than by an exception. The functions share no state.
 */
#include "common/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace rc {

std::string num_text(long long value) { return std::to_string(value); }
std::string num_text(int value) { return std::to_string(value); }

std::string num_text(double value) {
    // JSON has no form for these values and dump() would write "null", so they are answered before
    // it is called.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // nlohmann prints the shortest round-trip form and appends ".0" to integral values. It turns
    // to the exponent form one decade earlier than the usual repr (from 1e15, not from 1e16):
    // write that decade out in full.
    std::string text = Json(value).dump();
    const auto e = text.find("e+15");
    if (e == std::string::npos) return text;
    const bool negative = text.front() == '-';
    std::string digits;
    for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    // With exponent 15, sixteen digits stand before the point: "1.5e+15" leaves "15", is padded to
    // "1500000000000000" and gets ".0". A 17th digit becomes the fraction.
    if (digits.size() < 16) digits.append(16 - digits.size(), '0');
    const std::string fraction = digits.size() > 16 ? digits.substr(16) : std::string("0");
    return (negative ? "-" : "") + digits.substr(0, 16) + "." + fraction;
}

std::string num_text(const Json& number) {
    if (number.is_number_float()) return num_text(number.get<double>());
    // is_number_integer() is also true for unsigned values, so this test comes first; otherwise
    // values above the long long maximum would print as negative.
    if (number.is_number_unsigned()) return std::to_string(number.get<unsigned long long>());
    if (number.is_number_integer()) return num_text(number.get<long long>());
    if (number.is_boolean()) return number.get<bool>() ? "True" : "False";
    if (number.is_string()) return number.get<std::string>();
    return number.dump();
}

// nearbyint follows the current floating-point rounding mode; ties go to even because that is the
// default mode.
double round_half_even(double value) { return std::nearbyint(value); }

long long floor_div(long long a, long long b) {
    long long q = a / b;
    // C++ division truncates toward zero: -7 / 2 is -3 with a remainder, and the signs differ, so
    // the result drops to -4. floor_mod(-7, 2) is then -7 + 8 = 1. The divisor must not be zero.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

long long floor_mod(long long a, long long b) { return a - floor_div(a, b) * b; }

std::optional<long long> to_int(double value) {
    if (std::isnan(value) || std::isinf(value)) return std::nullopt;
    double t = std::trunc(value);
    // Lies just below the long long maximum (about 9.223e18), so the cast stays defined; 1e30
    // gives 9200000000000000000.
    constexpr double lim = 9.2e18;
    if (t > lim) t = lim;
    if (t < -lim) t = -lim;
    return static_cast<long long>(t);
}

static std::string strip(const std::string& s) {
    const char* ws = " \t\n\r\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::optional<long long> to_int_text(const std::string& text) {
    std::string s = strip(text);
    std::string digits;
    digits.reserve(s.size());
    for (char c : s) if (c != '_') digits += c;  // Python accepts digit separators
    // Separators are already gone from `digits`, so their places are checked in the stripped text:
    // "1_000" passes, while "_1", "1_" and "1__0" fail.
    if (s.empty() || s.front() == '_' || s.back() == '_' || s.find("__") != std::string::npos) return std::nullopt;
    const char* b = digits.data();
    const char* e = b + digits.size();
    // from_chars accepts a leading minus but no plus.
    if (b != e && *b == '+') ++b;
    long long v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    // A number too large for long long fails here; it is not clamped as a double is. Leftover
    // characters, as in "12a", fail too.
    if (ec != std::errc() || p != e || b == e) return std::nullopt;
    return v;
}

// from_chars ignores the locale, so the decimal sign is always a point. Text after the number and
// values out of double's range give nullopt.
std::optional<double> to_double_text(const std::string& text) {
    std::string s = strip(text);
    if (s.empty()) return std::nullopt;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e) return std::nullopt;
    return v;
}

std::optional<long long> to_int(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<long long>();
    if (value.is_number_unsigned()) {
        auto u = value.get<unsigned long long>();
        // Unsigned values that do not fit are capped at the exact maximum, not at the 9.2e18 used
        // for doubles.
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::numeric_limits<long long>::max();
        return static_cast<long long>(u);
    }
    if (value.is_number_float()) return to_int(value.get<double>());
    if (value.is_string()) return to_int_text(value.get<std::string>());
    return std::nullopt;
}

}  // namespace rc

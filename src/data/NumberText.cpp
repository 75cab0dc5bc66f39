/*
 * Reads decimal text in stages (optional trimming, sign, digit check, range check), so malformed
 * text is rejected before its size matters; writing is a plain std::to_string.
 */
#include "data/NumberText.h"

#include <limits>

namespace {

// Line ends count too, so with allowBlanks "42\r\n" reads as 42.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

}  // namespace

int32_t parseDecimalInt32(std::string_view text, std::string_view what, bool allowBlanks) {
    std::string_view t = text;
    if (allowBlanks) {
        while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
        while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
    }
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // Starting from non-empty makes a lone sign fail; in "+-5" the second sign fails as a
    // non-digit.
    bool digitsOnly = !t.empty();
    for (char c : t) digitsOnly = digitsOnly && c >= '0' && c <= '9';
    if (!digitsOnly) {
        // Tests the untrimmed text, so blanks alone get the quoted message below.
        if (text.empty()) {
            throw NumberFormatError(std::string(what) + ": empty text is not a decimal integer (for player data: "
                                    "nothing is stored yet; the garage start-up writes every player value)");
        }
        throw NumberFormatError(std::string(what) + ": " + quoted(text) +
                                " is not a decimal integer (an optional sign, then digits only)");
    }
    // The magnitude of int32's minimum is one more than its maximum, so the
    // range test runs on the signed value.
    int64_t magnitude = 0;
    for (char c : t) {
        magnitude = magnitude * 10 + (c - '0');
        // Stopping once past 2^31 keeps a long digit string from overflowing int64. Exactly
        // 2147483648 does not stop here: with a minus it is the valid minimum, without one the
        // range test throws.
        if (magnitude > int64_t{1} << 31) break;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        throw OverflowError(std::string(what) + ": " + quoted(text) +
                            " is outside the 32-bit range -2147483648..2147483647; fix: store a smaller number");
    }
    return static_cast<int32_t>(value);
}

std::string decimalText(int32_t value) { return std::to_string(value); }

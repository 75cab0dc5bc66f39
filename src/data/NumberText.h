#pragma once
// Decimal text <-> 32-bit integers, as the player data and the host bridge
// store and receive numbers.
//
// Reading is strict: an optional sign, then one or more ASCII digits. A text
// that has that shape but does not fit in 32 bits is an OverflowError; every
// other text (empty, blanks, letters, "1.5", a lone sign) is a
// NumberFormatError. The two are distinct so a log line tells a damaged save
// ("abc") from an out-of-range one.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class NumberFormatError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

class OverflowError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

// `what` names the value in the error message ("PLAYERMONEY", "AE86_ENGINE").
// With allowBlanks, spaces and tabs around the number are skipped first (the
// host's amount texts); the stored player data never allows them.
int32_t parseDecimalInt32(std::string_view text, std::string_view what, bool allowBlanks = false);

// Plain decimal digits, a leading "-" when negative, no grouping.
std::string decimalText(int32_t value);

/*
 * Orders strings by a fixed rule that no locale changes: each byte gets a weight whose class
 * (control, symbol, digit, letter, byte from 0x80) sits above its own value, with upper case
 * folded onto lower, so Compare decides by weights first, then by length, and only then by case.
 */
#include "os/collation.h"

#include <cstdint>

namespace os {
namespace {

enum WeightClass : int { kControl = 0, kSymbol = 1, kDigit = 2, kLetter = 3, kHigh = 4 };

bool IsUpper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(std::uint8_t c) { return c >= 'a' && c <= 'z'; }

// Class in the high bits, the order inside the class in the low byte.
int PrimaryWeight(std::uint8_t c) {
    if (c < 0x20 || c == 0x7F) return kControl << 8 | c;
    if (c >= '0' && c <= '9') return kDigit << 8 | c;
    if (IsUpper(c)) return kLetter << 8 | (c - 'A' + 'a');
    if (IsLower(c)) return kLetter << 8 | c;
    if (c >= 0x80) return kHigh << 8 | c;
    return kSymbol << 8 | c;
}

int Sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

int FixedCollation::Compare(std::string_view a, std::string_view b) const {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const int difference = PrimaryWeight(static_cast<std::uint8_t>(a[i])) - PrimaryWeight(static_cast<std::uint8_t>(b[i]));
        if (difference != 0) return Sign(difference);
    }
    // A shorter string that matches by weight sorts first before case is looked at, so "ab" comes
    // before "ABC".
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Equal by weight: the same letters, perhaps in another case.
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<std::uint8_t>(a[i]);
        const auto y = static_cast<std::uint8_t>(b[i]);
        // The first byte that differs breaks the tie, lower case first: "Apple" against "apple"
        // has x 'A', y 'a', giving 1.
        if (x != y) return IsLower(x) && IsUpper(y) ? -1 : 1;
    }
    return 0;
}

}  // namespace os

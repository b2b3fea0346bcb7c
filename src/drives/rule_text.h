#pragma once
// The small text operations the matching rules are written in: fixed-width fields cut out of
// NUL-padded bytes, trimming, 1-based characters and ranges that give an empty text beyond the
// end, and the two comparisons (ordinal and collating).

#include <cstddef>
#include <string>
#include <string_view>

#include "os/collation.h"

namespace drives::rule_text {

// The text of a NUL-padded field: its bytes up to the first NUL, at most `width` of them.
std::string_view Field(const char* bytes, std::size_t size, std::size_t width);

// Without leading and trailing blanks and control characters (bytes up to 0x20).
std::string_view Trim(std::string_view text);

// Character `i` (1-based) as a text; empty beyond the end.
std::string_view CharAt(std::string_view text, std::size_t i);

// Characters `i` to `j` (1-based, inclusive) as far as the text reaches; empty beyond the end.
std::string_view Range(std::string_view text, std::size_t i, std::size_t j);

std::string Upper(std::string_view text);

// Byte by byte, unsigned; on a common prefix the shorter text first. -1, 0 or 1.
int OrdinalCompare(std::string_view a, std::string_view b);

// The collation's answer reduced to its sign: -1, 0 or 1.
int CollatingCompare(const os::Collation& collation, std::string_view a, std::string_view b);

bool Contains(std::string_view text, std::string_view code);

}  // namespace drives::rule_text

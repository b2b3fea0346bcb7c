/*
 * Parses the value text of scenario keys. Each reader writes its output only after the whole text
 * is accepted. The compound readers (sizes, sense triples, command faults, ranges, lists) build on
 * Unsigned and HexBytes, and most replace the inner reason with a message showing the expected
 * form.
 */
#include "sim/scenario_values.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace sim::scenario_values {
namespace {

std::string Lower(std::string text) {
    // The cast to unsigned char keeps tolower defined for bytes above 0x7F.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool Bool(const std::string& text, bool& out, std::string& why) {
    const std::string value = Lower(text);
    // Case-insensitive: "Yes", "ON" and "1" all read as true.
    if (value == "yes" || value == "true" || value == "on" || value == "1") {
        out = true;
        return true;
    }
    if (value == "no" || value == "false" || value == "off" || value == "0") {
        out = false;
        return true;
    }
    why = "expected yes or no";
    return false;
}

bool Unsigned(const std::string& text, std::uint64_t max, std::uint64_t& out, std::string& why) {
    // A leading 0x or 0X switches to base 16; "0x" alone has no digits after it and falls to the
    // decimal path, where 'x' is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // At most 16 digits, which keeps the accumulation below 2^64 in either base, so the loop needs
    // no overflow check.
    if (digits.empty() || digits.size() > 16) {
        why = "expected a number";
        return false;
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        // Signs, blanks and other characters are refused, so "-1" and " 5" are not numbers.
        const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) {
            why = "expected a number";
            return false;
        }
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    }
    if (value > max) {
        why = "number above " + std::to_string(max);
        return false;
    }
    out = value;
    return true;
}

bool Byte(const std::string& text, std::uint8_t& out, std::string& why) {
    std::uint64_t value = 0;
    if (!Unsigned(text, 0xFF, value, why)) return false;
    out = static_cast<std::uint8_t>(value);
    return true;
}

bool Size(const std::string& text, std::uint32_t& out, std::string& why) {
    std::string digits = text;
    std::uint64_t unit = 1;
    // A K or M suffix multiplies the number, and the limit passed to Unsigned is divided by the
    // same unit so the product fits 32 bits: "4K" gives 4096, while "4194304K" is refused.
    if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k')) unit = 1024;
    if (!digits.empty() && (digits.back() == 'M' || digits.back() == 'm')) unit = 1024 * 1024;
    if (unit != 1) digits.pop_back();
    std::uint64_t value = 0;
    if (!Unsigned(digits, 0xFFFFFFFFull / unit, value, why)) return false;
    out = static_cast<std::uint32_t>(value * unit);
    return true;
}

bool Seconds(const std::string& text, double& out, std::string& why) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // !(value >= 0.0) refuses negatives and NaN; values above 1e9, including infinity, are refused
    // too.
    if (text.empty() || end != text.c_str() + text.size() || !(value >= 0.0) || value > 1e9) {
        why = "expected a number of seconds";
        return false;
    }
    out = value;
    return true;
}

bool HexBytes(const std::string& text, std::size_t count, std::vector<std::uint8_t>& out, std::string& why) {
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        // Blanks between whole bytes are skipped; a blank after a lone digit ends the scan, and
        // the odd digit then fails the count check.
        if (c == ' ' || c == '\t') {
            if (high >= 0) break;
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0) {
            why = "expected hexadecimal bytes";
            return false;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    // The count must match exactly: asking for 2 bytes from "C2 20 15" fails.
    if (high >= 0 || bytes.size() != count) {
        why = "expected " + std::to_string(count) + " hexadecimal bytes";
        return false;
    }
    out = bytes;
    return true;
}

bool Text(const std::string& text, std::size_t max, std::string& out, std::string& why) {
    if (text.size() > max) {
        why = "longer than " + std::to_string(max) + " characters";
        return false;
    }
    out = text;
    return true;
}

bool SenseValue(const std::string& text, Sense& out, std::string& why) {
    std::vector<std::uint8_t> bytes;
    std::string joined;
    for (char c : text) joined += c == '/' ? ' ' : c;
    // Slashes must sit at indexes 2 and 5, so each part is two digits; "04/44/00" becomes "04 44
    // 00" for HexBytes.
    if (text.size() != 8 || text[2] != '/' || text[5] != '/' || !HexBytes(joined, 3, bytes, why)) {
        why = "expected key/asc/ascq in hexadecimal, such as 04/44/00";
        return false;
    }
    out = {bytes[0], bytes[1], bytes[2]};
    return true;
}

bool CommandFaultValue(const std::string& text, CommandFault& out, std::string& why) {
    const auto colon = text.find(':');
    const std::string prefix = text.substr(0, colon);
    std::vector<std::uint8_t> bytes;
    // The CDB prefix is 1 to 12 bytes written as an even number of hex digits. "3C0101:2-4" gives
    // prefix 3C 01 01 with first 2 and last 4, while "3B:5" gives first = last = 5.
    if (colon == std::string::npos || prefix.empty() || prefix.size() % 2 != 0 || prefix.size() > 24 ||
        !HexBytes(prefix, prefix.size() / 2, bytes, why)) {
        why = "expected <CDB bytes in hex>:<n> or :<n>-<m>, such as 3B:5";
        return false;
    }
    const std::string run = text.substr(colon + 1);
    const auto dash = run.find('-');
    std::uint64_t first = 0, last = 0;
    if (!Unsigned(run.substr(0, dash), 0xFFFFFFFF, first, why) ||
        !Unsigned(dash == std::string::npos ? run : run.substr(dash + 1), 0xFFFFFFFF, last, why) || first == 0 || last < first) {
        why = "expected a command count from 1, or a run n-m with n <= m";
        return false;
    }
    out = {bytes, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)};
    return true;
}

bool RangeValue(const std::string& text, RangeRecord& out, std::string& why) {
    const auto colon = text.find(':');
    // The dash is searched from the colon on. "0:0x0000-0x7FFF" gives kind 0, start 0 and end
    // 0x7FFF; start and end are at most 0xFFFFFF.
    const auto dash = text.find('-', colon == std::string::npos ? 0 : colon);
    std::uint64_t kind = 0, start = 0, end = 0;
    if (colon == std::string::npos || dash == std::string::npos || !Unsigned(text.substr(0, colon), 0xFF, kind, why) ||
        !Unsigned(text.substr(colon + 1, dash - colon - 1), 0xFFFFFF, start, why) ||
        !Unsigned(text.substr(dash + 1), 0xFFFFFF, end, why)) {
        why = "expected <kind>:<start>-<end>, such as 0:0x0000-0x7FFF";
        return false;
    }
    out = {static_cast<std::uint8_t>(kind), static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
    return true;
}

bool NumberList(const std::string& text, std::uint64_t max, std::vector<std::uint64_t>& out, std::string& why) {
    std::string spaced;
    // Commas count as blanks, so "1,2 3" gives 1, 2, 3; an empty text gives an empty list.
    for (char c : text) spaced += c == ',' ? ' ' : c;
    std::istringstream words(spaced);
    std::vector<std::uint64_t> numbers;
    std::string word;
    while (words >> word) {
        std::uint64_t value = 0;
        if (!Unsigned(word, max, value, why)) return false;
        numbers.push_back(value);
    }
    out = numbers;
    return true;
}

bool Corruption(const std::string& text, std::uint32_t& count, bool& always, std::string& why) {
    const std::string value = Lower(text);
    // "no" is 0 without always, "once" is 1, "always" sets the flag with count 0, and a number is
    // taken as the count; the words are case-insensitive.
    if (value == "no") {
        count = 0;
        always = false;
    } else if (value == "once") {
        count = 1;
        always = false;
    } else if (value == "always") {
        count = 0;
        always = true;
    } else {
        std::uint64_t n = 0;
        if (!Unsigned(text, 0xFFFFFFFF, n, why)) {
            why = "expected no, once, always or a count";
            return false;
        }
        count = static_cast<std::uint32_t>(n);
        always = false;
    }
    return true;
}

}  // namespace sim::scenario_values

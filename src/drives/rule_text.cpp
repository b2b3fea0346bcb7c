/*
 * Implements the rule texts' helpers over string_view. Every cut is a view into the caller's
 * bytes; only Upper builds a new string.
 */
#include "drives/rule_text.h"

#include <cstring>

namespace drives::rule_text {

std::string_view Field(const char* bytes, std::size_t size, std::size_t width) {
    // The NUL search is bounded by the smaller of width and size. A field with no NUL within width
    // yields exactly width bytes and never reads past size.
    const std::size_t limit = width < size ? width : size;
    const void* nul = std::memchr(bytes, '\0', limit);
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : limit;
    return {bytes, length};
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view CharAt(std::string_view text, std::size_t i) { return Range(text, i, i); }

std::string_view Range(std::string_view text, std::size_t i, std::size_t j) {
    // Index 0, a start past the end or a reversed range gives empty text. substr clamps an end
    // past the text, so Range("ABC", 2, 9) is "BC".
    if (i == 0 || i > text.size() || j < i) return {};
    return text.substr(i - 1, j - i + 1);
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

int OrdinalCompare(std::string_view a, std::string_view b) {
    const int result = a.compare(b);  // char_traits<char> compares as unsigned char
    // Subtracting the two comparisons maps any positive result to 1 and any negative one to -1.
    return (result > 0) - (result < 0);
}

int CollatingCompare(const os::Collation& collation, std::string_view a, std::string_view b) {
    const int result = collation.Compare(a, b);
    return (result > 0) - (result < 0);
}

bool Contains(std::string_view text, std::string_view code) { return text.find(code) != std::string_view::npos; }

}  // namespace drives::rule_text

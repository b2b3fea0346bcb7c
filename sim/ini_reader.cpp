/*
 * Splits scenario text into lines, skips blank and comment lines, and appends a section for each
 * bracketed header and an entry to the latest section for each "key = value" line, stopping at the
 * first malformed line. ReadValue turns the right side of an entry into its value, either unquoted
 * up to a trailing comment or quoted with escapes.
 */
#include "sim/ini_reader.h"

#include <cctype>
#include <sstream>

namespace sim {
namespace {

std::string Trim(const std::string& text) {
    // Strips spaces, tabs and carriage returns at both ends, so lines from CRLF files lose their
    // trailing CR; an all-blank string gives an empty one.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool IsComment(const std::string& text) { return text.empty() || text[0] == ';' || text[0] == '#'; }

// The value part of an entry: quoted text exactly, or plain text up to a comment.
bool ReadValue(const std::string& raw, std::string& value, std::string& error) {
    const std::string text = Trim(raw);
    if (text.empty() || text[0] != '"') {
        std::size_t end = text.size();
        // Starting at 1 means a comment sign only counts after a space or tab: "5 ; note" gives
        // "5", while "a;b" stays whole.
        for (std::size_t i = 1; i < text.size(); ++i) {
            if ((text[i] == ';' || text[i] == '#') && (text[i - 1] == ' ' || text[i - 1] == '\t')) {
                end = i;
                break;
            }
        }
        value = Trim(text.substr(0, end));
        return true;
    }
    value.clear();
    std::size_t i = 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
        // A backslash escapes only a quote or another backslash; before any other character the
        // backslash itself is kept.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
        value += text[i];
    }
    if (i >= text.size()) {
        error = "unterminated quoted value";
        return false;
    }
    if (!IsComment(Trim(text.substr(i + 1)))) {
        error = "text after the quoted value";
        return false;
    }
    return true;
}

}  // namespace

bool ParseIni(const std::string& text, std::vector<IniSection>& sections, int& errorLine, std::string& error) {
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    while (std::getline(lines, raw)) {
        ++number;
        const std::string line = Trim(raw);
        if (IsComment(line)) continue;
        // Set for every non-comment line, so on failure it names the line that failed.
        errorLine = number;
        if (line[0] == '[') {
            if (line.back() != ']') {
                error = "section header without ']'";
                return false;
            }
            const std::string inside = Trim(line.substr(1, line.size() - 2));
            // "[File C:\fw\image.bin]" gives name "file" and argument "C:\fw\image.bin"; entry
            // keys, unlike section names, keep their case.
            const auto space = inside.find_first_of(" \t");
            IniSection section;
            section.name = inside.substr(0, space);
            for (char& c : section.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            section.argument = space == std::string::npos ? "" : Trim(inside.substr(space));
            section.line = number;
            if (section.name.empty()) {
                error = "section without a name";
                return false;
            }
            sections.push_back(std::move(section));
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0) {
            error = "expected 'key = value'";
            return false;
        }
        if (sections.empty()) {
            error = "entry before the first section";
            return false;
        }
        IniEntry entry;
        entry.key = Trim(line.substr(0, equals));
        entry.line = number;
        if (!ReadValue(line.substr(equals + 1), entry.value, error)) return false;
        sections.back().entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace sim

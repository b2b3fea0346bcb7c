#pragma once
// A plain INI reader for scenario files: "[name argument]" sections, "key = value" lines,
// comments from ";" or "#" at the start of a line or after a blank, values in double quotes
// kept exactly (with \" and \\ inside). Every entry keeps its line number for error messages.

#include <string>
#include <vector>

namespace sim {

struct IniEntry {
    std::string key;
    std::string value;
    int line = 0;
};

struct IniSection {
    std::string name;      // lower case: "machine", "drive", "file", "registry"
    std::string argument;  // the rest inside the brackets, trimmed: "E", "C:\fw\image.bin"
    int line = 0;
    std::vector<IniEntry> entries;
};

// False on a line that is neither a section, an entry nor a comment, or an entry before the first
// section; `errorLine` and `error` then tell which and why.
bool ParseIni(const std::string& text, std::vector<IniSection>& sections, int& errorLine, std::string& error);

}  // namespace sim

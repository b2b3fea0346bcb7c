/*
 * Parses the packer's line-based manifest into a Manifest. ReadManifest reads line by line,
 * switches section at each [header] and passes each key = value line to that section's key
 * function. Reader holds the file name and the caller's error string, so every refusal reads
 * "file:line: message" and returns false. Slots are collected in a map while reading and copied
 * into the manifest only once they are numbered 1 to N and each names an image. File paths are
 * resolved against the manifest's folder.
 */
#include "manifest.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/config_block.h"
#include "input_file.h"

namespace pack {
namespace {

std::string Trim(std::string text) {
    // The cast to unsigned char keeps isspace from receiving a negative char, which the C library
    // does not allow.
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    // base() of the reverse iterator points one past the last non-blank, so everything from there
    // to the end is erased.
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    return text;
}

// A value may be quoted to keep leading or trailing spaces: "VENDOR  ".
std::string Unquote(const std::string& value) {
    // Strips quotes only when they stand at both ends. A lone '"' (size 1) stays as it is, and
    // inner quotes are never touched.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

class Reader {
public:
    // error_ refers to the caller's string, so a Reader must not outlive it.
    Reader(std::string file, std::string& error) : file_(std::move(file)), error_(error) {}

    bool Fail(int line, const std::string& message) {
        error_ = file_ + ":" + std::to_string(line) + ": " + message;
        return false;
    }

    // Base 0 accepts decimal, 0x hex and leading-0 octal: "010" gives 8. `used` must cover the
    // whole value, so "12abc" is refused. An overflowing value throws out_of_range, which lands in
    // the same catch. Both bounds are inclusive.
    bool Number(int line, const std::string& key, const std::string& value, long long low, long long high,
                long long& out) {
        try {
            std::size_t used = 0;
            out = std::stoll(value, &used, 0);
            if (used != value.size()) throw std::invalid_argument(value);
        } catch (const std::exception&) {
            return Fail(line, "'" + key + "' needs a number, not '" + value + "'");
        }
        if (out < low || out > high)
            return Fail(line, "'" + key + "' must lie between " + std::to_string(low) + " and " + std::to_string(high));
        return true;
    }

    bool Flag(int line, const std::string& key, const std::string& value, bool& out) {
        // The comma expression stores the flag and then returns true.
        if (value == "yes" || value == "1" || value == "true") return out = true, true;
        if (value == "no" || value == "0" || value == "false") return out = false, true;
        return Fail(line, "'" + key + "' needs yes or no, not '" + value + "'");
    }

    bool Text(int line, const std::string& key, const std::string& value, std::size_t most, std::string& out) {
        if (value.size() > most)
            return Fail(line, "'" + key + "' holds at most " + std::to_string(most) + " characters");
        out = value;
        return true;
    }

private:
    std::string file_;
    std::string& error_;
};

bool BlockKey(Reader& r, int line, const std::string& key, const std::string& value, Manifest& m) {
    long long n = 0;
    // The length limits count chars. The banner's 19 keeps its text ahead of index 19, which
    // DumpRegions reads as the post-write marker.
    if (key == "banner") return r.Text(line, key, value, 19, m.banner);
    if (key == "post_write_step") return r.Flag(line, key, value, m.postWriteStep);
    if (key == "version") return r.Text(line, key, value, 12, m.version);
    if (key == "title") return r.Text(line, key, value, 63, m.title);
    if (key == "date") return r.Text(line, key, value, 11, m.date);
    if (key == "model") return r.Text(line, key, value, 64, m.model);
    // The assignment sits behind &&, so the manifest changes only when the number is accepted.
    if (key == "constraints") return r.Number(line, key, value, 0, 999999999, n) && (m.constraints = static_cast<std::uint32_t>(n), true);
    if (key == "tray_cycles") return r.Number(line, key, value, 0, 99, n) && (m.trayCycles = static_cast<int>(n), true);
    if (key == "edition") return r.Number(line, key, value, -128, 127, n) && (m.edition = static_cast<int>(n), true);
    if (key == "flags") return r.Number(line, key, value, 0, 255, n) && (m.flags = static_cast<std::uint8_t>(n), true);
    if (key == "encipher") return r.Flag(line, key, value, m.encipher);
    if (key == "backup") return r.Flag(line, key, value, m.backup);
    if (key == "key_seed") return r.Number(line, key, value, 0, 0xFFFFFFFF, n) && (m.keySeed = static_cast<std::uint32_t>(n), true);
    if (key == "options") {
        // The length must be exactly 30, one character per option position. The characters
        // themselves are not checked here.
        if (value.size() != 30) return r.Fail(line, "'options' needs exactly 30 characters");
        m.options = value;
        return true;
    }
    return r.Fail(line, "unknown key '" + key + "' in [block]");
}

bool RuleKey(Reader& r, int line, const std::string& key, const std::string& value, RuleEntry& rule) {
    if (key == "low") return r.Text(line, key, value, 7, rule.low);
    if (key == "high") return r.Text(line, key, value, 7, rule.high);
    if (key == "vendor") return r.Text(line, key, value, 11, rule.vendor);
    if (key == "product") return r.Text(line, key, value, 19, rule.product);
    if (key == "extra") return r.Text(line, key, value, 3, rule.extra);
    return r.Fail(line, "unknown key '" + key + "' in a [rule] section");
}

bool SlotKey(Reader& r, int line, const std::string& key, const std::string& value, const std::filesystem::path& base,
             SlotEntry& slot) {
    long long n = 0;
    // Paths are joined to the manifest's folder. An absolute value replaces that folder
    // (std::filesystem operator/), and nothing checks here that the file exists.
    if (key == "image") return slot.imagePath = (base / value).string(), true;
    if (key == "slot_block") return slot.slotBlockPath = (base / value).string(), true;
    if (key == "slot_block_seed") return r.Number(line, key, value, 0, 0xFFFFFFFF, n) && (slot.slotBlockSeed = static_cast<std::uint32_t>(n), true);
    if (key == "new_revision") return r.Text(line, key, value, 8, slot.newRevision);
    if (key == "new_boot_revision") return r.Text(line, key, value, 7, slot.newBootRevision);
    if (key == "scramble") return r.Flag(line, key, value, slot.scramble);
    if (key == "start") {
        // "auto" clears the start. A number may go up to kImageAreaSize, inclusive.
        if (value == "auto") return slot.start.reset(), true;
        return r.Number(line, key, value, 0, common::kImageAreaSize, n) && (slot.start = static_cast<std::uint32_t>(n), true);
    }
    if (key == "class") {
        if (value.size() != 1 || std::string_view("BSPE").find(value[0]) == std::string_view::npos)
            return r.Fail(line, "'class' is one of B, S, P, E");
        return slot.slotClass = value[0], true;
    }
    if (key == "kind") {
        // Values are trimmed, so a bare blank would vanish; the word 'space' names it (a quoted "
        // " survives as well).
        if (value == "space") return slot.slotKind = ' ', true;
        if (value.size() != 1 || !std::isprint(static_cast<unsigned char>(value[0])))
            return r.Fail(line, "'kind' is one printable character, or 'space'");
        return slot.slotKind = value[0], true;
    }
    return r.Fail(line, "unknown key '" + key + "' in a [slot] section");
}

}  // namespace

std::string DefaultOptions() {
    // Option positions are 1-based, hence the -1.
    std::string options(30, '0');
    options[kPostWriteCheckPosition - 1] = '1';
    options[kVerifyRevisionPosition - 1] = '1';
    return options;
}

bool ReadManifest(const std::string& path, Manifest& m, std::string& error) {
    if (!CheckInputFile(path, error)) return false;
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    const auto base = std::filesystem::path(path).parent_path();
    Reader r(path, error);
    enum class Section { None, Block, Rule, Slot, Exe, Driver, PortKit } section = Section::None;
    std::map<int, SlotEntry> slots;
    int currentSlot = 0;
    std::string text;
    // Skipped lines are counted too, so each message points at the real line of the file.
    for (int line = 1; std::getline(in, text); ++line) {
        text = Trim(text);
        if (text.empty() || text[0] == '#' || text[0] == ';') continue;
        if (text.front() == '[') {
            if (text.back() != ']') return r.Fail(line, "a section header ends with ']'");
            // The header is split on whitespace into two words, and extra words are ignored. For
            // example, "[kernel driver]" gives kind "kernel" and name "driver". [block] must have
            // no second word.
            std::istringstream header(text.substr(1, text.size() - 2));
            std::string kind, name;
            header >> kind >> name;
            if (kind == "block" && name.empty()) {
                section = Section::Block;
            } else if (kind == "rule") {
                int group = 0, entry = 0;
                char dot = 0;
                std::istringstream numbers(name);
                // "[rule 2.3]" reads group 2, dot '.', entry 3, stored 0-based as 1 and 2. Each
                // header appends a new entry, so repeating a header adds a second entry.
                if (!(numbers >> group >> dot >> entry) || dot != '.' || group < 1 || group > 4 || entry < 1 || entry > 8)
                    return r.Fail(line, "a rule section is [rule G.E] with G from 1 to 4 and E from 1 to 8");
                m.rules.push_back({.group = group - 1, .entry = entry - 1});
                section = Section::Rule;
            } else if (kind == "slot") {
                long long n = 0;
                // Going through Number lets the slot be written in any base Number accepts,
                // limited to 1 to 4.
                if (!r.Number(line, "slot", name, 1, 4, n)) return false;
                if (slots.count(static_cast<int>(n))) return r.Fail(line, "slot " + name + " appears twice");
                currentSlot = static_cast<int>(n);
                // operator[] creates the slot's entry here, so later key lines in this section
                // always find it.
                slots[currentSlot].slot = currentSlot;
                section = Section::Slot;
            } else if (kind == "kernel" && name == "driver") {
                section = Section::Driver;
            } else if (kind == "port" && name == "kit") {
                section = Section::PortKit;
            } else if (kind == "exe") {
                auto found = std::find(common::kExeSlotNames.begin(), common::kExeSlotNames.end(), name);
                if (found == common::kExeSlotNames.end()) return r.Fail(line, "unknown executable slot '" + name + "'");
                m.executables.push_back({.index = static_cast<std::size_t>(found - common::kExeSlotNames.begin())});
                section = Section::Exe;
            } else {
                return r.Fail(line, "unknown section '" + text + "'");
            }
            continue;
        }
        // The split is at the first '=', so a value may itself contain '='.
        const auto equals = text.find('=');
        if (equals == std::string::npos) return r.Fail(line, "expected key = value");
        const std::string key = Trim(text.substr(0, equals));
        // Unquoting after trimming lets quotes keep blanks inside the value.
        const std::string value = Unquote(Trim(text.substr(equals + 1)));
        bool ok = false;
        switch (section) {
            case Section::None: return r.Fail(line, "'" + key + "' stands before any section");
            case Section::Block: ok = BlockKey(r, line, key, value, m); break;
            // The Rule and Exe sections are entered only right after a push_back, so back() always
            // has an element.
            case Section::Rule: ok = RuleKey(r, line, key, value, m.rules.back()); break;
            case Section::Slot: ok = SlotKey(r, line, key, value, base, slots[currentSlot]); break;
            case Section::Exe:
                if (key != "file") return r.Fail(line, "unknown key '" + key + "' in an [exe] section");
                m.executables.back().path = (base / value).string();
                ok = true;
                break;
            case Section::Driver:
                if (key != "nt" && key != "9x") return r.Fail(line, "unknown key '" + key + "' in the [kernel driver] section");
                (key == "nt" ? m.kernelDriverNt : m.kernelDriver9x) = (base / value).string();
                ok = true;
                break;
            case Section::PortKit:
                if (key != "library" && key != "driver") return r.Fail(line, "unknown key '" + key + "' in the [port kit] section");
                (key == "library" ? m.portKitLibrary : m.portKitDriver) = (base / value).string();
                ok = true;
                break;
        }
        if (!ok) return false;
    }
    int expected = 1;
    for (auto& [number, slot] : slots) {
        if (number != expected++) return r.Fail(0, "slots must be numbered 1 to N without gaps");
        if (slot.imagePath.empty()) return r.Fail(0, "slot " + std::to_string(number) + " names no image");
        m.slots.push_back(slot);
    }
    // Every [exe] section must have set its file key.
    for (const auto& exe : m.executables)
        if (exe.path.empty()) return r.Fail(0, std::string(common::kExeSlotNames[exe.index]) + " names no file");
    return true;
}

}  // namespace pack

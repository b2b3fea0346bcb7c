/*
 * Carries out the port back-end's device manager as plain file reads and writes under the injected
 * sysfs and procfs roots. RemoveCdRomDevices lists the SCSI devices, picks those whose type reads
 * 5, writes "1" to each one's delete attribute and remembers its host. ListControllers turns the
 * ATA/IDE command blocks of the port list into hard-disk controllers. ReenumerateControllers
 * writes to the scan attribute of every listed host and every remembered one. removedHosts_ is the
 * only state kept between calls: removal fills it and re-enumeration empties it.
 */
#include "lowlevel/sysfs_channel_manager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace lowlevel {

using os::ControllerKind;
using os::ControllerPorts;
using os::IoRange;

namespace {

namespace fs = std::filesystem;

// The device type a CD-ROM reports, compared as text with the device's type attribute.
constexpr int kCdRomDeviceType = 5;
// A command block spans exactly eight ports. "01f0-01f7" qualifies, while a 2-port control range
// is passed over.
constexpr std::uint64_t kCommandBlockLength = 8;
// Ranges that end above this are ignored.
constexpr std::uint64_t kLastPort = 0xFFFF;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Accepts 1 to 8 hex digits with no prefix, so the value stays below 2^32. "0x1f0" fails on the
// 'x', and so does an empty string.
std::optional<std::uint64_t> Hex(std::string_view text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                      : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// An owner of the ATA/IDE drivers: one of its words is "ata", "ide", "pata", "sata" or "libata",
// or a numbered channel ("ata1", "ide0"). "ahci" holds no task-file block; "video" is no "ide".
bool AtaOwner(std::string_view owner) {
    // Words are runs of letters and digits, lowered, and any other character ends one. "ata_piix"
    // gives "ata" then "piix" and matches on "ata".
    std::string word;
    const auto matches = [](const std::string& w) {
        if (w == "ata" || w == "ide" || w == "pata" || w == "sata" || w == "libata") return true;
        // "ata1" matches through the digit rule, while "atapi" fails because "pi" is not digits. A
        // bare "ata" never reaches this rule, since AllDigits rejects an empty rest.
        return (w.rfind("ata", 0) == 0 || w.rfind("ide", 0) == 0) && AllDigits(std::string_view(w).substr(3));
    };
    for (const char c : owner) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            continue;
        }
        if (matches(word)) return true;
        word.clear();
    }
    // The last word has no delimiter after it, so it is checked here.
    return matches(word);
}

// Returns the whole file. Returns nullopt when it cannot be opened or a read error sets badbit.
std::optional<std::string> ReadText(const fs::path& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return text.str();
}

// Writes `text` to an existing attribute as a shell's "echo text > attribute" does; an attribute
// that is not there is never created. "" on success, else why it failed.
std::string WriteAttribute(const fs::path& path, std::string_view text) {
    std::error_code error;
    if (!fs::exists(path, error)) return "no " + path.filename().string() + " attribute";
    std::ofstream file(path);
    if (!file) return "the " + path.filename().string() + " attribute cannot be opened";
    file << text;
    // Flushing before the state check makes a write the kernel refuses show up in the stream state
    // here, rather than only at close.
    file.flush();
    if (!file) return "the " + path.filename().string() + " attribute refused the write";
    return "";
}

// The entries of a directory, sorted by name; nullopt when it cannot be listed.
std::optional<std::vector<std::string>> Entries(const fs::path& directory) {
    std::error_code error;
    fs::directory_iterator it(directory, error);
    if (error) return std::nullopt;
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        // An error partway through discards the whole listing instead of returning some of the
        // entries.
        if (error) return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    // Sorted so that the devices are handled, and the log lines written, in a fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

// The host number of a SCSI address "H:C:T:L"; nullopt when the name is not one.
std::optional<int> HostOf(const std::string& address) {
    const std::size_t colon = address.find(':');
    // A colon after at most six digits keeps stoi in range. "2:0:0:0" gives host 2, and a name
    // such as "host2" has no colon and is rejected.
    if (colon == std::string::npos || colon == 0 || colon > 6 || !AllDigits(std::string_view(address).substr(0, colon)))
        return std::nullopt;
    return std::stoi(address.substr(0, colon));
}

std::string RangeText(const IoRange& range) {
    char text[16];
    // Values are at most 0xFFFF, so each side is four uppercase hex digits, e.g. "01F0-01F7", and
    // the result fits the 16-byte buffer.
    std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(range.base), static_cast<unsigned>(range.end));
    return text;
}

}  // namespace

std::vector<IoRange> AtaCommandBlocks(std::string_view portList) {
    std::vector<IoRange> blocks;
    while (!portList.empty()) {
        const std::size_t newline = portList.find('\n');
        const std::string_view line = Trim(portList.substr(0, newline));
        // Moves past the newline, or to the end for a last line that has none.
        portList.remove_prefix(newline == std::string_view::npos ? portList.size() : newline + 1);

        // Trim has already removed the indentation of nested entries, so child ranges are tested
        // like top-level ones.
        const std::size_t separator = line.find(" : ");
        if (separator == std::string_view::npos) continue;
        const std::string_view span = Trim(line.substr(0, separator));
        const std::size_t dash = span.find('-');
        if (dash == std::string_view::npos) continue;
        const std::optional<std::uint64_t> begin = Hex(span.substr(0, dash));
        const std::optional<std::uint64_t> end = Hex(span.substr(dash + 1));
        if (!begin || !end || *end < *begin || *end > kLastPort) continue;
        // "01f0-01f7 : ata_piix" gives 0x1F7 - 0x1F0 + 1 = 8 with a matching owner and is kept.
        // "03f6-03f6 : ata_piix" is one port and is dropped.
        if (*end - *begin + 1 != kCommandBlockLength || !AtaOwner(line.substr(separator + 3))) continue;
        // Duplicates are judged by base alone, so a nested range with the same base as one already
        // kept is left out and the first one stays.
        const bool known = std::any_of(blocks.begin(), blocks.end(), [&](const IoRange& r) { return r.base == *begin; });
        if (!known) blocks.push_back(IoRange{*begin, *end});
    }
    return blocks;
}

void SysfsChannelManager::Log(const std::string& line) const {
    // Without a callback the line is dropped.
    if (log_) log_(line);
}

bool SysfsChannelManager::RemoveCdRomDevices() {
    const fs::path devices = fs::path(roots_.sysfs) / "class" / "scsi_device";
    const std::optional<std::vector<std::string>> addresses = Entries(devices);
    if (!addresses) {
        Log("DM:CDROMS=0 the SCSI devices cannot be listed");
        return false;
    }
    std::vector<std::string> cdRoms;
    for (const std::string& address : *addresses) {
        const std::optional<std::string> type = ReadText(devices / address / "device" / "type");
        // The device needs a readable type of "5" and a name that starts with a host number. The
        // later *HostOf relies on this check having succeeded.
        if (type && Trim(*type) == std::to_string(kCdRomDeviceType) && HostOf(address)) cdRoms.push_back(address);
    }
    Log("DM:CDROMS=" + std::to_string(cdRoms.size()));
    // Turns false at the first failed removal, but the remaining devices are still tried.
    bool all = true;
    for (const std::string& address : cdRoms) {
        const std::string failure = WriteAttribute(devices / address / "device" / "delete", "1");
        if (!failure.empty()) {
            Log("DM:REMOVE=0 " + address + " " + failure);
            all = false;
            continue;
        }
        // Only hosts whose device was actually removed are remembered for the rescan.
        removedHosts_.insert(*HostOf(address));
        Log("DM:REMOVE=1 " + address);
    }
    return all;
}

int SysfsChannelManager::ListControllers(ControllerKind kind, std::vector<ControllerPorts>& controllers) {
    controllers.clear();
    switch (kind) {
        case ControllerKind::ScsiAdapter: return 0;  // SCSI adapters hold no task-file blocks here
        case ControllerKind::HardDiskController: break;
    }
    const std::optional<std::string> portList = ReadText(fs::path(roots_.procfs) / "ioports");
    if (!portList) {
        Log("DM:RANGES=0 the port list cannot be read");
        return 0;
    }
    std::string line = "DM:RANGES=";
    const std::vector<IoRange> blocks = AtaCommandBlocks(*portList);
    line += std::to_string(blocks.size());
    for (const IoRange& block : blocks) {
        // One controller per block, with that block as its only range.
        controllers.push_back(ControllerPorts{{block}});
        line += " " + RangeText(block);
    }
    // Without the right to see them the kernel lists every range as 0000-0000: none is found then.
    Log(line);
    return static_cast<int>(controllers.size());
}

bool SysfsChannelManager::ReenumerateControllers() {
    const fs::path hostClass = fs::path(roots_.sysfs) / "class" / "scsi_host";
    // Starts from the remembered hosts, so they are scanned even when the listing below fails or
    // no longer shows them.
    std::set<int> hosts = removedHosts_;
    if (const std::optional<std::vector<std::string>> names = Entries(hostClass); names) {
        for (const std::string& name : *names) {
            // Accepts "host" plus 1 to 5 digits (names of 5 to 9 characters), which keeps stoi in
            // range. "host0" gives 0.
            if (name.size() > 4 && name.size() < 10 && name.rfind("host", 0) == 0 && AllDigits(std::string_view(name).substr(4)))
                hosts.insert(std::stoi(name.substr(4)));
        }
    } else {
        Log("DM:RESCAN=0 the SCSI hosts cannot be listed");
        // A failed listing only fails the call when nothing is remembered to scan.
        if (hosts.empty()) return false;
    }
    if (hosts.empty()) {
        Log("DM:HOSTS=0");  // nothing to scan, nothing was removed
        return true;
    }
    bool all = true;
    for (const int host : hosts) {
        const std::string name = "host" + std::to_string(host);
        // "- - -" asks the host to scan every channel, target and LUN.
        const std::string failure = WriteAttribute(hostClass / name / "scan", "- - -");
        if (!failure.empty()) {
            Log("DM:RESCAN=0 " + name + " " + failure);
            all = false;
            continue;
        }
        Log("DM:RESCAN=1 " + name);
    }
    // Cleared even after failed scans, so a later call does not retry those hosts unless new
    // removals add them.
    removedHosts_.clear();
    return all;
}

}  // namespace lowlevel

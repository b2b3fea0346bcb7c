/*
 * Reads the three low-level scenario sections into a Machine: [ide N] builds an IdePositionConfig
 * and hands it to the kernel driver, [kernel driver] sets that driver's faults and chipset, and
 * [device id] adds a node to the device tree. Each loader walks its section's entries once and
 * refuses any key seen twice through a set. It parses each value with the scenario_values readers
 * and reports the first failure through the ScenarioFail callback, with the entry's line. The
 * inquiry text helpers are shared with the port-level loader.
 */
#include "sim/scenario_lowlevel.h"

#include <set>
#include <sstream>

#include "sim/scenario_values.h"

namespace sim {

namespace {

using namespace scenario_values;

constexpr const char* kCdRomInterface = "{53F56308-B6BF-11D0-94F2-00A0C91EFB8B}";

// Writes exactly `width` bytes starting at `offset`, padding with blanks; text longer than `width`
// is cut, so callers check its length first.
void PutText(DriveIdentity& identity, std::size_t offset, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        identity.inquiry[offset + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
}

// "1F0-1F7 3F6 FEB00000-FEB00FFF:mem": I/O ranges (a single port stands for itself), memory with ":mem".
bool Ranges(const std::string& text, std::vector<ResourceRange>& out, std::string& why) {
    // Each blank-separated word becomes one range appended to `out`; an empty text leaves `out` as
    // it was and succeeds.
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        ResourceRange range;
        const auto colon = word.find(':');
        // A colon must start exactly ":mem"; it is removed before the hexadecimal parse, so
        // "FEB00000-FEB00FFF:mem" reads as a memory range from 0xFEB00000 to 0xFEB00FFF.
        if (colon != std::string::npos) {
            if (word.substr(colon) != ":mem") return why = "a range ends in :mem or nothing", false;
            range.memory = true;
            word.resize(colon);
        }
        const auto dash = word.find('-');
        try {
            range.base = std::stoull(word.substr(0, dash), nullptr, 16);
            // Without a dash the single port is both ends: "3F6" gives base and end 0x3F6.
            range.end = dash == std::string::npos ? range.base : std::stoull(word.substr(dash + 1), nullptr, 16);
        } catch (const std::exception&) {
            return why = "expected hexadecimal ranges such as 1F0-1F7 3F6", false;
        }
        if (range.end < range.base) return why = "a range ends before it begins", false;
        out.push_back(range);
    }
    return true;
}

}  // namespace

bool IsInquiryTextKey(const std::string& key) { return key == "vendor" || key == "product" || key == "revision"; }

bool PutInquiryTextKey(const std::string& key, const std::string& value, DriveIdentity& identity, std::string& why) {
    // Field widths of standard inquiry data are vendor 8, product 16 and revision 4, placed at
    // offsets 8, 16 and 32; "ACME" as vendor becomes "ACME" plus four blanks in bytes 8 to 15.
    const std::size_t width = key == "vendor" ? 8 : key == "product" ? 16 : 4;
    std::string text;
    if (!Text(value, width, text, why)) return false;
    PutText(identity, key == "vendor" ? 8 : key == "product" ? 16 : 32, text, width);
    return true;
}

bool LoadIdePosition(const IniSection& section, Machine& machine, const ScenarioFail& fail) {
    std::uint64_t position = 0;
    std::string why;
    // The argument is a position from 0 to 7; anything else, including an empty argument, is
    // refused.
    if (!Unsigned(section.argument, 7, position, why)) return fail(section.line, "", "an IDE section is [ide 0] to [ide 7]");
    IdePositionConfig config;
    config.present = true;
    // Defaults are set before the keys: peripheral device type 5 (the SCSI CD/DVD type), default
    // identification text and a 1 MiB flash chip; keys given later replace single fields.
    config.identity.inquiry[0] = 0x05;
    PutText(config.identity, 8, "ZERFIN", 8);
    PutText(config.identity, 16, "DVD-ROM", 16);
    PutText(config.identity, 32, "1.00", 4);
    config.chip = {.maker = 0xBF, .device = 0xD8, .eraseAll = true, .size = 1024 * 1024};
    std::set<std::string> seen;
    for (const auto& entry : section.entries) {
        // Duplicate keys are refused before the value is looked at.
        if (!seen.insert(entry.key).second) return fail(entry.line, entry.key, "given twice");
        const std::string& v = entry.value;
        std::uint64_t number = 0;
        std::vector<std::uint8_t> bytes;
        bool ok = true;
        if (IsInquiryTextKey(entry.key)) {
            ok = PutInquiryTextKey(entry.key, v, config.identity, why);
        } else if (entry.key == "kind") {
            ok = Unsigned(v, 0xFFFFFFFF, number, why);
            config.kind = static_cast<std::uint32_t>(number);
        } else if (entry.key == "chip_id") {
            ok = HexBytes(v, 2, bytes, why);
            // Two bytes such as "C2 20": the first is the maker, the second the device.
            if (ok) config.chip.maker = bytes[0], config.chip.device = bytes[1];
        } else if (entry.key == "chip_type") {
            ok = v == "erase_all" || v == "page_write";
            why = "chip_type is erase_all or page_write";
            config.chip.eraseAll = v == "erase_all";
        } else if (entry.key == "chip_size") {
            // The size must parse and be a nonzero multiple of 256: "1M" passes, while "300" and
            // "0" are refused.
            ok = Size(v, config.chip.size, why) && config.chip.size % 256 == 0 && config.chip.size > 0;
            if (why.empty()) why = "a chip size is a nonzero multiple of 256";
        } else if (entry.key == "alternate_id_only") {
            ok = Bool(v, config.chip.alternateOnly, why);
        } else if (entry.key == "multiword_dma") {
            ok = Byte(v, config.multiwordSelected, why);
        } else if (entry.key == "ultra_dma") {
            ok = Byte(v, config.ultraSelected, why);
        } else {
            ok = false;
            why = "unknown key";
        }
        if (!ok) return fail(entry.line, entry.key, why);
    }
    // The position is stored only after every entry parsed, so a failing section leaves the kernel
    // driver unchanged.
    machine.kernelDriver().SetPosition(static_cast<int>(position), config);
    return true;
}

bool LoadKernelDriver(const IniSection& section, Machine& machine, const ScenarioFail& fail) {
    // The argument must be exactly "driver", that is, the header [kernel driver].
    if (section.argument != "driver") return fail(section.line, "", "the section is [kernel driver]");
    KernelDriver& driver = machine.kernelDriver();
    std::set<std::string> seen;
    for (const auto& entry : section.entries) {
        if (!seen.insert(entry.key).second) return fail(entry.line, entry.key, "given twice");
        std::string why;
        std::uint64_t number = 0;
        bool ok = true;
        // Unlike the IDE section, values go straight into the driver's faults as they are read, so
        // a failure on a later key leaves the earlier ones applied.
        if (entry.key == "open_fails") {
            ok = Bool(entry.value, driver.faults().openFails, why);
        } else if (entry.key == "erase_never_finishes") {
            ok = Bool(entry.value, driver.faults().eraseNeverFinishes, why);
        } else if (entry.key == "stuck_address") {
            ok = Unsigned(entry.value, 0xFFFFFFFF, number, why);
            driver.faults().stuckAddress = static_cast<std::uint32_t>(number);
        } else if (entry.key == "corrupt_block_reads") {
            ok = Unsigned(entry.value, 0xFFFFFFFF, number, why);
            driver.faults().corruptBlockReads = static_cast<std::uint32_t>(number);
        } else if (entry.key == "sis_ide") {
            // "none" removes the chipset; any other value must be a 32-bit number, which
            // SetSisChipset receives.
            if (entry.value == "none") {
                driver.SetSisChipset(std::nullopt);
            } else {
                ok = Unsigned(entry.value, 0xFFFFFFFF, number, why);
                if (ok) driver.SetSisChipset(static_cast<std::uint32_t>(number));
            }
        } else {
            ok = false;
            why = "unknown key";
        }
        if (!ok) return fail(entry.line, entry.key, why);
    }
    return true;
}

bool LoadDevice(const IniSection& section, Machine& machine, const ScenarioFail& fail) {
    if (section.argument.empty()) return fail(section.line, "", "a device section is [device <instance id>]");
    DeviceNodeConfig config{.instanceId = section.argument};
    char letter = 0;
    std::set<std::string> seen;
    for (const auto& entry : section.entries) {
        if (!seen.insert(entry.key).second) return fail(entry.line, entry.key, "given twice");
        const std::string& v = entry.value;
        std::string why;
        std::uint64_t number = 0;
        bool ok = true;
        // Reads a 32-bit number into an optional field and records the outcome in `ok`; a failure
        // ends the section below.
        auto dword = [&](std::optional<std::uint32_t>& field) {
            ok = Unsigned(v, 0xFFFFFFFF, number, why);
            field = static_cast<std::uint32_t>(number);
        };
        // Text keys are stored as written, without any check.
        if (entry.key == "parent") config.parentId = v;
        else if (entry.key == "class") config.classGuid = v;
        else if (entry.key == "enumerator") config.enumerator = v;
        else if (entry.key == "description") config.description = v;
        else if (entry.key == "friendly_name") config.friendlyName = v;
        else if (entry.key == "driver") config.driverKey = v;
        else if (entry.key == "service") config.service = v;
        else if (entry.key == "hardware_id") config.hardwareId = v;
        else if (entry.key == "address") dword(config.address);
        else if (entry.key == "ui_number") dword(config.uiNumber);
        else if (entry.key == "resources") ok = Ranges(v, config.resources, why);
        else if (entry.key == "cannot_remove") ok = Bool(v, config.cannotRemove, why);
        else if (entry.key == "cdrom_letter") {
            // One letter in either case, stored uppercase: "e" and "E" both give E.
            ok = v.size() == 1 && std::isalpha(static_cast<unsigned char>(v[0]));
            why = "a drive letter";
            letter = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
        } else {
            ok = false;
            why = "unknown key";
        }
        if (!ok) return fail(entry.line, entry.key, why);
    }
    if (letter != 0) {
        // A CD-ROM device interface whose path opens the drive of that letter.
        config.interfaceClass = kCdRomInterface;
        config.interfacePath = std::string("\\\\?\\ide#cdrom#") + letter + "#{53f56308-b6bf-11d0-94f2-00a0c91efb8b}";
        // The storage settings map this interface path back to its letter; letter E, for example,
        // gives the path "\\?\ide#cdrom#E#" followed by the interface GUID.
        machine.storageSettings().interfacePaths[config.interfacePath] = letter;
    }
    // The tree's Add refusing the node is reported against the section line, as a duplicate
    // instance id or a parent not yet listed.
    if (!machine.deviceTree().Add(config)) {
        return fail(section.line, "", "device " + config.instanceId + " given twice, or its parent is not listed before it");
    }
    return true;
}

}  // namespace sim

/*
 * Renders one simulated drive's end state as an INI section. It reads the drive's identity, record
 * and flash image once, then appends one "key = value" line per fact through a local lambda, in a
 * fixed key order. Booleans become "yes" or "no", and the flash is given as its size and SHA-256
 * hex digest.
 */
#include "sim/state_report.h"

#include <cstdio>

#include "sim/sha256.h"

namespace sim {
namespace {

// Strips leading and trailing spaces only, not tabs: "  ABC  " gives "ABC", and an empty or
// all-space string gives an empty one.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

std::string DriveReportSection(char letter, const MtkDrive& drive) {
    const DriveIdentity identity = drive.Identity();
    const DriveRecord record = drive.Record();
    const std::vector<std::uint8_t> flash = drive.Flash();

    std::string text = "[drive ";
    text += letter;
    text += "]\n";
    auto line = [&text](const char* key, const std::string& value) { text += std::string(key) + " = " + value + "\n"; };
    line("vendor", Trim(identity.Vendor()));
    line("product", Trim(identity.Product()));
    line("revision", identity.Revision());
    line("extended_revision", identity.extendedRevision);
    line("identity_found", YesNo(record.identityFound));
    line("flash_size", std::to_string(flash.size()));
    line("flash_sha256", Sha256::HexDigest(flash));
    line("rebooted", YesNo(record.reboots > 0));
    line("reboots", std::to_string(record.reboots));
    line("commits", std::to_string(record.commits));
    line("downloads", std::to_string(record.downloads));
    line("on_bus", YesNo(drive.OnBus()));
    line("marker_saved", YesNo(record.markerSaved));
    // The sign picks the word: 0 is none, positive is passed, negative is failed.
    line("handshake", record.handshake == 0 ? "none" : (record.handshake > 0 ? "passed" : "failed"));
    line("closing_command", YesNo(record.closingCommand));
    std::string counts;
    char entry[24];
    // Builds space-separated "OP:count" pairs, with the opcode as two upper-case hex digits and
    // pairs in the container's iteration order: 0x12 seen 3 times, then 0x28 once, gives "12:3
    // 28:1", and no commands gives an empty value.
    for (const auto& [opcode, count] : record.commandsByOpcode) {
        std::snprintf(entry, sizeof entry, "%s%02X:%llu", counts.empty() ? "" : " ", opcode,
                      static_cast<unsigned long long>(count));
        counts += entry;
    }
    line("commands", counts);
    text += "\n";
    return text;
}

}  // namespace sim
